#!/usr/bin/python3
"""POV-Ray judges tarvorelax's normals: a cube whose corner normals were
split at its sharp edges (-a 45) must render flat-shaded, each face one
colour, while the smooth node normals (-n, along the body diagonals) must
shade every face with a gradient that runs on without a step across the
edges.  Smoothed and grown meshes must render too.

    pov_shading_test.py BIN_DIR
Exits 77 (skipped) when povray or PIL is missing."""
import os
import shutil
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    sys.exit(77)
if not shutil.which("povray"):
    sys.exit(77)

BIN = os.path.abspath(sys.argv[1])
W, H = 320, 240

CUBE = ("0 0 0 0 0 1 0 1 1\n0 0 0 0 1 1 0 1 0\n1 0 0 1 1 0 1 1 1\n1 0 0 1 1 1 1 0 1\n"
        "0 0 0 1 0 0 1 0 1\n0 0 0 1 0 1 0 0 1\n0 1 0 0 1 1 1 1 1\n0 1 0 1 1 1 1 1 0\n"
        "0 0 0 0 1 0 1 1 0\n0 0 0 1 1 0 1 0 0\n0 0 1 1 0 1 1 1 1\n0 0 1 1 1 1 0 1 1\n")

# Frames any mesh, z up; a parallel light lights the three faces the camera
# sees (+x, -y, +z) by different amounts and evenly over each face.
FRAME = """#version 3.7;
global_settings { assumed_gamma 1.0 }
#declare M = object {
#include "%s"
};
#declare Lo = min_extent(M); #declare Hi = max_extent(M);
#declare C = (Lo + Hi) / 2; #declare R = max(vlength(Hi - Lo) / 2, 1e-6);
camera { location C + R * <1.6, -2.2, 1.3> sky <0,0,1> up <0,0,1>
         right -x*image_width/image_height angle 40 look_at C }
background { color rgb <0, 0, 1> }
"""
SHADED = FRAME + """light_source { C + 10 * R * <1, -1.5, 2> color rgb 1 parallel point_at C }
object { M pigment { color rgb 1 } }
"""
# The same view with every face of the unit cube in its own flat colour.
FACES = FRAME + """#macro F(A, B, Cc, D, Col)
  polygon { 5, A, B, Cc, D, A pigment { color rgb Col } finish { ambient 1 diffuse 0 } }
#end
F(<1,0,0>, <1,1,0>, <1,1,1>, <1,0,1>, <1,0,0>)
F(<0,0,0>, <1,0,0>, <1,0,1>, <0,0,1>, <0,1,0>)
F(<0,0,1>, <1,0,1>, <1,1,1>, <0,1,1>, <1,1,0>)
"""
FACE_COLOURS = {"+x": (255, 0, 0), "-y": (0, 255, 0), "+z": (255, 255, 0)}


def run(cmd, cwd, out=None):
    with open(os.path.join(cwd, out), "w") if out else open(os.devnull, "w") as f:
        r = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.PIPE,
                           env=dict(os.environ, PATH=BIN + os.pathsep + os.environ["PATH"]))
    if r.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(cmd), r.returncode, r.stderr.decode()[-2000:]))


def render(work, scene_text, mesh_file, name):
    with open(os.path.join(work, name + ".pov"), "w") as f:
        f.write(scene_text % mesh_file)
    run(["povray", "+I" + name + ".pov", "+O" + name + ".png", "+FN", "+W%d" % W, "+H%d" % H,
         "-D", "-P", "-V"], work)
    return Image.open(os.path.join(work, name + ".png")).convert("RGB")


def grey(img):
    return [[sum(img.getpixel((x, y))) / 3 for x in range(W)] for y in range(H)]


def regions(faces):
    """Pixels of each visible face, and the same shrunk away from its edges."""
    label = [[None] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            p = faces.getpixel((x, y))
            for k, c in FACE_COLOURS.items():
                if all(abs(p[i] - c[i]) < 8 for i in range(3)):
                    label[y][x] = k
    inner = {k: [] for k in FACE_COLOURS}
    m = 3
    for y in range(m, H - m):
        for x in range(m, W - m):
            k = label[y][x]
            if k and all(label[y + dy][x + dx] == k for dy in (-m, 0, m) for dx in (-m, 0, m)):
                inner[k].append((x, y))
    return label, inner


def spread(g, pixels):
    vals = [g[y][x] for x, y in pixels]
    mean = sum(vals) / len(vals)
    return (sum((v - mean) ** 2 for v in vals) / len(vals)) ** 0.5


def edge_step(g, label, a, b):
    """Mean grey just inside face a minus just inside face b along their
    shared edge (pixels 2 to 4 steps from the other face)."""
    side = {a: [], b: []}
    for y in range(4, H - 4):
        for x in range(4, W - 4):
            k = label[y][x]
            if k not in side:
                continue
            other = b if k == a else a
            near = any(label[y + dy][x + dx] == other for dy in range(-4, 5) for dx in range(-4, 5))
            close = any(label[y + dy][x + dx] != k for dy in range(-1, 2) for dx in range(-1, 2))
            if near and not close:
                side[k].append(g[y][x])
    return sum(side[a]) / len(side[a]) - sum(side[b]) / len(side[b])


def main():
    work = tempfile.mkdtemp(prefix="tarvo-pov-")
    try:
        with open(os.path.join(work, "cube.raw"), "w") as f:
            f.write(CUBE)
        run(["tarvorelax", "cube.raw", "-a", "45", "-opov"], work, "flat.inc")
        run(["tarvorelax", "cube.raw", "-n", "-opov"], work, "smooth.inc")
        for inc in ("flat.inc", "smooth.inc"):
            text = open(os.path.join(work, inc)).read()
            assert text.count("smooth_triangle {") == 12, inc
            assert "nan" not in text, inc
        flat = grey(render(work, SHADED, "flat.inc", "flat"))
        smooth = grey(render(work, SHADED, "smooth.inc", "smooth"))
        label, inner = regions(render(work, FACES, "flat.inc", "faces"))
        failures = []
        for k, pixels in inner.items():
            if len(pixels) < 300:
                failures.append("face %s covers only %d pixels" % (k, len(pixels)))
                continue
            f, s = spread(flat, pixels), spread(smooth, pixels)
            print("face %s: %d pixels, grey spread flat %.2f, smooth %.2f" % (k, len(pixels), f, s))
            if f > 0.5:
                failures.append("face %s is not flat-shaded with -a 45 (spread %.2f)" % (k, f))
            if s < 5:
                failures.append("face %s is not smooth-shaded with -n (spread %.2f)" % (k, s))
        for a, b in (("+x", "-y"), ("+x", "+z"), ("-y", "+z")):
            fs, ss = edge_step(flat, label, a, b), edge_step(smooth, label, a, b)
            print("edge %s|%s: step flat %.1f, smooth %.1f" % (a, b, fs, ss))
            if abs(fs) < 10:
                failures.append("edge %s|%s shows no step with -a 45 (%.1f)" % (a, b, fs))
            if abs(ss) > abs(fs) / 4:
                failures.append("edge %s|%s is not smooth with -n (%.1f)" % (a, b, ss))

        # Smoothed, grown and split meshes render with their normals.
        with open(os.path.join(work, "sphere.raw"), "w") as f:
            f.write(open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                      "..", "cases", "15-relax-smooth", "ico.raw")).read())
        for i, opts in enumerate((["-s", "3", "-t", "0.5", "-n"], ["-grow", "-0.3", "-a", "30"])):
            run(["tarvorelax", "sphere.raw"] + opts + ["-opov"], work, "m%d.inc" % i)
            img = render(work, SHADED, "m%d.inc" % i, "m%d" % i)
            # pixels of the object, which is white: anything but the blue background
            lit = sum(1 for y in range(H) for x in range(W) if img.getpixel((x, y))[0] > 20)
            print("sphere %s: %d pixels of the object" % (" ".join(opts), lit))
            if lit < 5000:
                failures.append("sphere %s: the render shows almost nothing" % " ".join(opts))
        if failures:
            sys.exit("\n".join(failures))
    finally:
        if os.environ.get("KEEP_POV_WORK"):
            print("renders kept in", work)
        else:
            shutil.rmtree(work)


main()
