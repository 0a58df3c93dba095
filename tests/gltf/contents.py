#!/usr/bin/python3
"""What tarvorecode's binary glTF files hold, read back with our own decoder:
for a table of meshes, the container, the triangles (float32 corners, in the
order written), the shared vertices, the bounds, the index type, the unit
normals and what stands in for those that cannot be made unit, the triangles
left out, the turn to +y up, the material and the messages.  Also: no binary
to a terminal.
    contents.py TARVORECODE TARVORELAX VERSION"""

import math
import os
import pty
import subprocess
import sys
import tempfile

import glb

NAN = float("nan")


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v) if n > 0 and math.isfinite(n) else None


def face_normal(corners):
    a, b, c = corners
    e = [b[i] - a[i] for i in range(3)]
    f = [c[i] - a[i] for i in range(3)]
    return unit((e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]))


def fits(corners):
    return all(math.isfinite(glb.f32(c)) for p in corners for c in p)


def tin_text(tris):
    def three(vs):
        return "".join(" %r %r %r" % tuple(v) for v in vs).replace("nan", "-nan") + "\n"
    return "".join(("n" + three(n) if n else "") + "t" + three(c) for c, n in tris)


def separate(count, x0=0):
    """count triangles that share no corner."""
    return [(((x, 0, 0), (x, 1, 0), (x, 0, 1)), None) for x in range(x0, x0 + count)]


ICO = [(((0.0, 0.0, 1.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)), ((0, 0, 2), (2, 0, 0), (0, 2, 0))),
       (((0.0, 0.0, 1.0), (0.0, 1.0, 0.0), (-1.0, 0.0, 0.0)), ((0, 0, 2), (0, 2, 0), (-2, 0, 0))),
       (((0.0, 0.0, 1.0), (-1.0, 0.0, 0.0), (0.0, -1.0, 0.0)), ((0, 0, 2), (-2, 0, 0), (0, -2, 0)))]
NO_NORMALS = [(c, None) for c, _ in ICO]
TILT = (((0.1, 0.2, -0.3), (1.1, -0.7, -0.3), (0.3, 1.9, -2.3)), None)

# name: the triangles of the input file, in file order (corners, corner
# normals or None).
CASES = {
    # Normals of length 2: unit in the file, one vertex per node.
    "normals": ICO,
    "no normals": NO_NORMALS,
    # Only some triangles carry normals: the file has none.
    "some normals": ICO[:1] + NO_NORMALS[1:],
    # Bounds that float32 rounds: min and max are the stored values (x all
    # above 0, z all below).
    "rounded bounds": [TILT, (((0.3, 5e-8, -1e30), (7.7, -3.3, -0.1), (2.5, 1e-30, -1e-30)), None)],
    # A corner normal that cannot be made unit takes its triangle's normal,
    # or +z when the triangle has none; a node shared with differing normals
    # becomes several vertices.
    "unusable normals": [
        (((0, 0, 0), (1, 0, 0), (0, 1, 0)), ((NAN, 0, 0), (0, 0, 0), (1e300, 1e300, 1e300))),
        (((0, 0, 0), (0, 1, 0), (0, 0, 5)), ((0, 0, 1), (0, 3, 4), (0, 0, 1))),
        (((2, 2, 2), (3, 3, 3), (4, 4, 4)), ((0, 0, 0), (0, 0, 1), (NAN, NAN, NAN)))],
    # Corners that float32 cannot hold: those triangles are left out.
    "corners left out": [TILT, (((0, 0, 0), (1e39, 0, 0), (0, 1, 0)), None),
                         (((0, 0, 0), (0, NAN, 0), (0, 1, 0)), None), ICO[0],
                         (((0, 0, -1e39), (1, 0, 0), (0, 1, 0)), None)],
    "all left out": [(((NAN, 0, 0), (1, 0, 0), (0, 1, 0)), None)],
    "empty": [],
    # The largest number of vertices that uint16 indices can hold (65535
    # restarts a strip), and one more.
    "65534 vertices": separate(21844) + [(((0, 0, 0), (-1, 0, 0), (-1, 1, 0)), None)],
    "65535 vertices": separate(21845),
}


def check(name, data, err, want, tol, version):
    """want: (corners, normals or None) of the file's triangles, in order."""
    def fail(what):
        sys.exit("%s: %s" % (name, what))

    kept = [t for t in want if fits(t[0])]
    left = len(want) - len(kept)
    message = "Writing triangles to stdout" + "." * (len(kept) // 5000) + "\n"
    if left:
        message += "Left out %d triangles whose corners are not finite in float32\n" % left
    message += "Wrote binary glTF information, %d triangles\n" % len(kept)
    if err != message:
        fail("messages %r, expected %r" % (err, message))
    try:
        g = glb.Glb(data)
    except ValueError as e:
        fail(str(e))
    asset = g.json["asset"]
    if asset != {"generator": "tarvokit " + version, "version": "2.0"}:
        fail("asset %r" % asset)
    scene = g.json["scenes"][g.json["scene"]]
    if not kept:
        if scene.get("nodes") or "meshes" in g.json or g.bin:
            fail("a file without triangles holds %r" % g.json)
        return
    node = g.json["nodes"][scene["nodes"][0]]
    x, y, z, w = node["rotation"]
    # The quaternion turns +z into +y: its rotation matrix's third column.
    up = (2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y))
    if max(abs(a - b) for a, b in zip(up, (0, 1, 0))) > 1e-12 or "matrix" in node:
        fail("the node turns +z into %r" % (up,))
    prim = g.json["meshes"][node["mesh"]]["primitives"][0]
    pbr = g.json["materials"][prim["material"]]["pbrMetallicRoughness"]
    r, gr, b, a = pbr["baseColorFactor"]
    if not (r == gr == b and a == 1 and pbr["metallicFactor"] == 0 and pbr["roughnessFactor"] >= 0.5):
        fail("material %r" % pbr)
    if prim.get("mode", 4) != 4 or g.json["materials"][prim["material"]].get("doubleSided"):
        fail("primitive %r" % prim)

    got = g.triangles()
    if len(got) != len(kept):
        fail("%d triangles, expected %d" % (len(got), len(kept)))
    for i, (t, (corners, _)) in enumerate(zip(got, kept)):
        for p, q in zip(t, corners):
            if not all(abs(u - glb.f32(v)) <= tol for u, v in zip(p, q)):
                fail("triangle %d has corner %r, expected %r" % (i, p, q))
    lo, hi = glb.box(g.positions)
    pos = g.json["accessors"][prim["attributes"]["POSITION"]]
    if pos["min"] != lo or pos["max"] != hi:
        fail("bounds %r %r, the positions span %r %r" % (pos["min"], pos["max"], lo, hi))

    with_normals = all(n for _, n in kept)
    effective = []
    for corners, normals in kept:
        if not with_normals:
            effective.append(None)
            continue
        own = face_normal(corners) or (0, 0, 1)
        effective.append(tuple(n if unit(n) else own for n in normals))
    keys = set()
    for (corners, _), normals in zip(kept, effective):
        for k in range(3):
            keys.add((corners[k], normals[k] if normals else None))
    if len(g.positions) != len(keys):
        fail("%d vertices, expected %d" % (len(g.positions), len(keys)))
    index_type = g.json["accessors"][prim["indices"]]["componentType"]
    if index_type != (5123 if len(keys) < 65535 else 5125):
        fail("index type %d for %d vertices" % (index_type, len(keys)))
    if not with_normals:
        if g.normals is not None:
            fail("normals where a triangle has none")
        return
    if g.normals is None:
        fail("no normals")
    for i, (t, normals) in enumerate(zip(g.corner_normals(), effective)):
        for n, m in zip(t, normals):
            length = math.sqrt(sum(c * c for c in n))
            if not (abs(length - 1) <= 1e-6 and max(abs(u - v) for u, v in zip(n, unit(m))) <= 1e-6 + tol):
                fail("triangle %d has the normal %r, expected %r" % (i, n, unit(m)))


def run(cmd, cwd):
    r = subprocess.run(cmd, cwd=cwd, capture_output=True)
    if r.returncode != 0:
        sys.exit("%s: status %d: %s" % (" ".join(cmd), r.returncode, r.stderr.decode()))
    err = r.stderr.decode()
    return r.stdout, err[err.index("Writing"):err.rindex("\n", 0, len(err) - 1) + 1]


def refuses_terminal(recode, cwd):
    """Binary glTF is not written to a terminal: status 1, a message, and
    nothing on the terminal."""
    leader, follower = pty.openpty()
    r = subprocess.run([recode, "ico.tin", "-oglb"], cwd=cwd, stdout=follower, stderr=subprocess.PIPE)
    os.close(follower)
    os.set_blocking(leader, False)
    try:
        shown = os.read(leader, 1 << 16)
    except (BlockingIOError, OSError):
        shown = b""
    os.close(leader)
    want = "Binary glTF output not written to a terminal; redirect standard output to a file or a pipe\n"
    if r.returncode != 1 or not r.stderr.decode().endswith(want) or shown:
        sys.exit("to a terminal: status %d, %r, %d bytes shown" % (r.returncode, r.stderr, len(shown)))


def main():
    recode, relax, version = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    work = tempfile.mkdtemp()
    try:
        for name, tris in CASES.items():
            path = name.replace(" ", "_") + ".tin"
            with open(os.path.join(work, path), "w") as f:
                f.write(tin_text(tris))
            data, err = run([recode, path, "-oglb"], work)
            # Reading reverses the order of the triangles.
            check(name, data, err, tris[::-1], 0, version)
            print("%s: %d triangles" % (name, len(tris)))
        # Corner normals split at sharp edges: compared with the TIN of the
        # same run (printed with six decimals).
        with open(os.path.join(work, "ico.tin"), "w") as f:
            f.write(tin_text(ICO))
        data, err = run([relax, "ico.tin", "-a", "30", "-oglb"], work)
        tin, _ = run([relax, "ico.tin", "-a", "30", "-otin"], work)
        check("tarvorelax -a 30", data, err, glb.read_tin(tin.decode()), 1e-6, version)
        print("tarvorelax -a 30: %d vertices" % len(glb.Glb(data).positions))
        refuses_terminal(recode, work)
    finally:
        subprocess.run(["rm", "-rf", work])
    return 0


if __name__ == "__main__":
    sys.exit(main())
