#!/usr/bin/python3
"""tarvorecode converts an icosahedron between every pair of formats: RAW,
TIN (with normals), OBJ (with normals), MSH, binary STL and ASCII PLY (with
normals) in; RAW, TIN, OBJ, Radiance, POV-Ray, RIB, STL and PLY out.  Every
output is read back here by a parser of its own format and must hold the
input's triangles in reverse order, corner order kept, with the normals
wherever both formats carry them.  Then the round trips through the binary
formats of a refined mesh: RAW to PLY to RAW gives the same RAW bytes, RAW
to STL to RAW the same triangles within float32 rounding.
    conversions.py TARVORECODE"""

import math
import os
import re
import struct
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


def unit_normal(points):
    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = points
    u, v = (bx - ax, by - ay, bz - az), (cx - ax, cy - ay, cz - az)
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(sum(c * c for c in n))
    return tuple(c / length for c in n)


def read_stl(data):
    assert data[:30] == b"Binary STL written by tarvokit" and len(data) == 84 + 50 * struct.unpack("<I", data[80:84])[0]
    out = []
    for at in range(84, len(data), 50):
        v = struct.unpack("<12f", data[at:at + 48])
        points = triples(list(v[3:]))
        assert close(v[:3], unit_normal(points)), "facet normal %s" % (v[:3],)
        out.append((points, None))
    return out


def read_ply(data):
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode().splitlines()
    assert header[:3] == ["ply", "format binary_little_endian 1.0", "comment Triangle mesh written from tarvokit"]
    vertices = int(header[4].split()[2])
    normals = "property float nx" in header
    faces = int(next(line for line in header if line.startswith("element face")).split()[2])
    size = 36 if normals else 24
    points, vn = [], []
    for i in range(vertices):
        at = end + size * i
        points.append(struct.unpack("<3d", data[at:at + 24]))
        vn.append(struct.unpack("<3f", data[at + 24:at + 36]) if normals else None)
    out = []
    at = end + size * vertices
    for i in range(faces):
        n, a, b, c = struct.unpack("<B3i", data[at:at + 13])
        assert n == 3
        out.append(([points[a], points[b], points[c]], [vn[a], vn[b], vn[c]] if normals else None))
        at += 13
    assert at == len(data)
    return out


READERS = {"raw": read_raw, "tin": read_tin, "obj": read_obj, "rad": read_rad, "pov": read_pov, "rib": read_rib,
           "stl": read_stl, "ply": read_ply}
BINARY = {"stl", "ply"}
CARRIES_NORMALS = {"tin", "obj", "pov", "rib", "ply"}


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
    stl = b"made by conversions.py".ljust(80, b" ") + struct.pack("<I", len(tris))
    stl += b"".join(struct.pack("<12f", 0, 0, 0, *(c for p in t for c in p)) + b"\0\0" for t in tris)
    ply = ("ply\nformat ascii 1.0\nelement vertex %d\n" % len(v) + "".join("property float %s\n" % n for n in (
        "x", "y", "z", "nx", "ny", "nz")) + "element face %d\nproperty list uchar int vertex_indices\nend_header\n"
        % len(tris) + "".join("%.17g %.17g %.17g %.17g %.17g %.17g\n" % (p + p) for p in v)
        + "".join("3 %d %d %d\n" % tuple(number[p] - 1 for p in t) for t in tris))
    return {"mesh.raw": (meshes.raw_text(tris), False), "mesh.tin": (meshes.tin_text(tris), True),
            "mesh.obj": (obj, True), "mesh.msh": (msh, False), "mesh.stl": (stl, False), "mesh.ply": (ply, True)}


def main():
    recode = os.path.abspath(sys.argv[1])
    tris = meshes.icosahedron()
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, (text, normals) in inputs(tris).items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(text if isinstance(text, bytes) else text.encode())
            for key, reader in READERS.items():
                run = subprocess.run([recode, name, "-o" + key], cwd=work, capture_output=True)
                problem = None
                messages = run.stderr.decode()
                if run.returncode != 0 or not messages.endswith(" triangles\nDone.\n"):
                    problem = "status %d, messages %r" % (run.returncode, messages)
                else:
                    got = reader(run.stdout if key in BINARY else run.stdout.decode())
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
        failures += round_trips(recode, work)
    return 1 if failures else 0


def round_trips(recode, work):
    """A refined icosahedron's RAW through PLY and back, and through STL and
    back (each read reverses the triangles: two reads restore the order)."""
    fractal = os.path.join(os.path.dirname(recode), "tarvofractal")
    with open(os.path.join(work, "ico.raw"), "w") as f:
        f.write(meshes.raw_text(meshes.icosahedron()))

    def make(args, out):
        with open(os.path.join(work, out), "wb") as f:
            subprocess.run(args, cwd=work, stdout=f, stderr=subprocess.DEVNULL, check=True)
        with open(os.path.join(work, out), "rb") as f:
            return f.read()

    raw = make([fractal, "ico.raw", "-d", "3", "-seed", "3"], "stone.raw")
    make([recode, "stone.raw", "-oply"], "stone.ply")
    make([recode, "stone.raw", "-ostl"], "stone.stl")
    failures = 0
    back = make([recode, "stone.ply"], "from_ply.raw")
    print("RAW -> PLY -> RAW: %s" % ("the same bytes" if back == raw else "OTHER BYTES"))
    failures += back != raw
    back = make([recode, "stone.stl"], "from_stl.raw")
    a, b = read_raw(raw.decode()), read_raw(back.decode())
    # float32 keeps 24 bits: within 2^-24 of each value, then six decimals
    ok = len(a) == len(b) == 1280 and all(abs(x - y) <= abs(x) * 2 ** -24 + 5e-7
                                          for (p, _), (q, _) in zip(a, b) for s, t in zip(p, q)
                                          for x, y in zip(s, t))
    print("RAW -> STL -> RAW: %s" % ("the same triangles within float32 rounding" if ok else "OTHER TRIANGLES"))
    failures += not ok
    return failures


if __name__ == "__main__":
    sys.exit(main())
