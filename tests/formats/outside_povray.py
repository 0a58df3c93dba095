#!/usr/bin/python3
"""POV-Ray renders tarvorecode's POV-Ray output of a small mesh: flat
triangles, smooth triangles, and both in one mesh, inside a wrapper scene
with a camera and a light.  Each render must succeed and the mesh must cover
a good part of the picture; the smooth render must cover much the same
pixels as the flat one and be shaded differently.
    outside_povray.py TARVORECODE"""

import os
import shutil
import subprocess
import sys
import tempfile

import meshes

SKIP = 77

WRAPPER = """#version 3.7;
global_settings { assumed_gamma 1.0 }
#declare M = object {
#include "mesh.inc"
};
#declare Lo = min_extent(M); #declare Hi = max_extent(M);
#declare C = (Lo + Hi) / 2; #declare R = max(vlength(Hi - Lo) / 2, 1e-6);
camera { location C + R * <1.6, -2.2, 1.3> sky <0,0,1> up <0,0,1>
         right -x*image_width/image_height angle 40 look_at C }
light_source { C + R * 4 * <-2, -3, 6> color rgb 1 }
background { color rgb <0.15, 0.18, 0.25> }
object { M pigment { color rgb <0.85, 0.75, 0.6> } }
"""


def render(recode, work, name, text):
    """Converts `name` (holding `text`) to POV-Ray, renders it and returns
    the picture's pixels and size."""
    from PIL import Image
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    with open(os.path.join(work, "mesh.inc"), "w") as inc:
        subprocess.run([recode, name, "-opov"], cwd=work, stdout=inc, stderr=subprocess.DEVNULL, check=True)
    with open(os.path.join(work, "scene.pov"), "w") as f:
        f.write(WRAPPER)
    png = os.path.join(work, "out.png")
    if os.path.exists(png):
        os.remove(png)
    run = subprocess.run(["povray", "+Iscene.pov", "+Oout.png", "+FN", "+W160", "+H120", "-D", "-P", "-V"],
                         cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if run.returncode != 0 or not os.path.exists(png):
        sys.exit("povray failed on %s (status %d):\n%s" % (name, run.returncode, run.stderr[-2000:]))
    image = Image.open(png).convert("RGB")
    return list(image.getdata()), image.size


def covered(pixels):
    """The pixels that differ clearly from the background (the corner pixel)."""
    bg = pixels[0]
    return {i for i, p in enumerate(pixels) if max(abs(a - b) for a, b in zip(p, bg)) > 30}


def main():
    recode = os.path.abspath(sys.argv[1])
    if shutil.which("povray") is None:
        print("povray is not installed")
        return SKIP
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("python3-pil is not installed")
        return SKIP
    tris = meshes.icosahedron()
    work = tempfile.mkdtemp()
    try:
        flat, size = render(recode, work, "flat.raw", meshes.raw_text(tris))
        smooth, _ = render(recode, work, "smooth.tin", meshes.tin_text(tris))
        mixed, _ = render(recode, work, "mixed.tin", meshes.tin_text(tris, lambda i: i % 2 == 0))
    finally:
        shutil.rmtree(work)
    total = size[0] * size[1]
    cover = {}
    for name, pixels in (("flat", flat), ("smooth", smooth), ("mixed", mixed)):
        cover[name] = covered(pixels)
        share = len(cover[name]) / total
        print("%s: mesh covers %.1f%% of the picture" % (name, 100 * share))
        if share < 0.05:
            sys.exit("%s: the mesh covers too little of the picture" % name)
    for name in ("smooth", "mixed"):
        if len(cover[name] & cover["flat"]) < 0.85 * len(cover["flat"]):
            sys.exit("%s: the mesh does not cover the pixels of the flat render" % name)
    shaded = sum(1 for i in cover["flat"] if max(abs(a - b) for a, b in zip(flat[i], smooth[i])) > 8)
    print("smooth shading changed %d of %d mesh pixels" % (shaded, len(cover["flat"])))
    if shaded < 0.2 * len(cover["flat"]):
        sys.exit("the smooth render is shaded like the flat one: normals were not used")
    return 0


if __name__ == "__main__":
    sys.exit(main())
