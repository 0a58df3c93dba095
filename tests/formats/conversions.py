#!/usr/bin/python3
"""tarvorecode converts an icosahedron between every pair of formats: RAW,
TIN (with normals), OBJ (with normals) and MSH in; RAW, TIN, OBJ, Radiance,
POV-Ray and RIB out.  Every output is read back here by a parser of its own
format and must hold the input's triangles in reverse order, corner order
kept, with the normals wherever both formats carry them.
    conversions.py TARVORECODE"""

import os
import re
import subprocess
import sys
import tempfile

import meshes

NUM = r"[-+0-9.eE]+"


def close(a, b):
    return all(abs(x - y) < 1e-5 for x, y in zip(a, b))


def triples(values):
    return [tuple(values[i:i + 3]) for i in range(0, len(values), 3)]


def read_raw(text):
    return [(triples([float(x) for x in line.split()]), None) for line in text.splitlines()]


def read_tin(text):
    out, pending = [], None
    for line in text.splitlines():
        kind, values = line[0], triples([float(x) for x in line[1:].split()])
        if kind == "n":
            pending = values
        else:
            out.append((values, pending))
            pending = None
    return out


def read_obj(text):
    v, vn, out = [], [], []
    lines = text.splitlines()
    assert lines[0] == "# Triangle mesh written from tarvokit" and lines[2] == "" and lines[3] == "o tri_mesh"
    for line in lines[4:]:
        f = line.split()
        if f[0] == "v":
            v.append(tuple(float(x) for x in f[1:]))
        elif f[0] == "vn":
            vn.append(tuple(float(x) for x in f[1:]))
        else:
            refs = [r.split("//") for r in f[1:]]
            normals = [vn[int(r[1]) - 1] for r in refs] if len(refs[0]) == 2 else None
            out.append(([v[int(r[0]) - 1] for r in refs], normals))
    return out


def read_rad(text):
    lines = text.splitlines()
    out = []
    for i in range(0, len(lines), 2):
        assert lines[i] == "default polygon p%d" % (i // 2), lines[i]
        f = lines[i + 1].split()
        assert f[:3] == ["0", "0", "9"]
        out.append((triples([float(x) for x in f[3:]]), None))
    return out


def read_pov(text):
    assert text.startswith("mesh {\n") and text.endswith("}\n")
    body = text[len("mesh {\n"):-2]
    out = []
    vector = r"<(%s), (%s), (%s)>" % (NUM, NUM, NUM)
    flat = re.compile(r"triangle \{ %s %s %s\}\n" % (vector, vector, vector))
    smooth = re.compile(r"smooth_triangle \{\n   %s, %s,\n   %s, %s,\n   %s, %s\n\}\n" % ((vector,) * 6))
    pos = 0
    while pos < len(body):
        m = flat.match(body, pos)
        if m:
            out.append((triples([float(x) for x in m.groups()]), None))
        else:
            m = smooth.match(body, pos)
            assert m, body[pos:pos + 80]
            g = triples([float(x) for x in m.groups()])
            out.append(([g[0], g[2], g[4]], [g[1], g[3], g[5]]))
        pos = m.end()
    return out


def read_rib(text):
    out = []
    for line in text.splitlines():
        m = re.fullmatch(r'Polygon "P" \[((?: %s){9})(?:\] "N" \[((?: %s){9}))? \]' % (NUM, NUM), line)
        assert m, line
        points = triples([float(x) for x in m.group(1).split()])[::-1]
        normals = triples([float(x) for x in m.group(2).split()])[::-1] if m.group(2) else None
        out.append((points, normals))
    return out


READERS = {"raw": read_raw, "tin": read_tin, "obj": read_obj, "rad": read_rad, "pov": read_pov, "rib": read_rib}
CARRIES_NORMALS = {"tin", "obj", "pov", "rib"}


def inputs(tris):
    """The mesh in each input format, and whether the format carries its normals."""
    v = sorted({p for t in tris for p in t})
    number = {p: i + 1 for i, p in enumerate(v)}
    obj = "".join("v %.17g %.17g %.17g\n" % p for p in v) + "".join("vn %.17g %.17g %.17g\n" % p for p in v)
    obj += "".join("f %d//%d %d//%d %d//%d\n" % tuple(number[p] for p in t for _ in (0, 1)) for t in tris)
    msh = "$NOD\n%d\n" % len(v) + "".join("%d %.17g %.17g %.17g\n" % ((number[p],) + p) for p in v)
    msh += "$ENDNOD\n$ELM\n%d\n" % (len(tris) + 1) + "1 15 0 0 1 1\n"
    msh += "".join("%d 2 0 0 3 %d %d %d\n" % ((i + 2,) + tuple(number[p] for p in t)) for i, t in enumerate(tris))
    msh += "$ENDELM\n"
    return {"mesh.raw": (meshes.raw_text(tris), False), "mesh.tin": (meshes.tin_text(tris), True),
            "mesh.obj": (obj, True), "mesh.msh": (msh, False)}


def main():
    recode = os.path.abspath(sys.argv[1])
    tris = meshes.icosahedron()
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, (text, normals) in inputs(tris).items():
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
            for key, reader in READERS.items():
                run = subprocess.run([recode, name, "-o" + key], cwd=work, capture_output=True, text=True)
                problem = None
                if run.returncode != 0 or not run.stderr.endswith(" triangles\nDone.\n"):
                    problem = "status %d, messages %r" % (run.returncode, run.stderr)
                else:
                    got = reader(run.stdout)
                    want = list(reversed(tris))
                    if len(got) != len(want):
                        problem = "%d triangles instead of %d" % (len(got), len(want))
                    for i, ((points, got_normals), expected) in enumerate(zip(got, want)):
                        if problem:
                            break
                        if not all(close(a, b) for a, b in zip(points, expected)):
                            problem = "triangle %d is %s, not %s" % (i, points, expected)
                        elif (got_normals is not None) != (normals and key in CARRIES_NORMALS):
                            problem = "triangle %d: normals %s" % (i, got_normals)
                        elif got_normals and not all(close(a, b) for a, b in zip(got_normals, expected)):
                            problem = "triangle %d has the normals %s" % (i, got_normals)
                print("%s -o%s: %s" % (name, key, problem or "ok"))
                failures += problem is not None
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
