#!/usr/bin/python3
"""Outside programs judge the binary glTF that the programs write:
    judges.py validator BIN_DIR EXAMPLES_DIR   the Khronos glTF validator finds
                                               no error and no warning, in the
                                               plain files and the compact ones
    judges.py blender BIN_DIR EXAMPLES_DIR     Blender imports each with the
                                               mesh's vertex and face counts and
                                               its bounding box, +z up
    judges.py f3d BIN_DIR EXAMPLES_DIR         f3d renders a stone to a picture
                                               that is not blank
Each mode exits 77 when its program is missing."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import glb

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
VALIDATOR = os.path.join(HERE, "validator")

ODD_TIN = (
    # A corner normal that is not a number, one of zero length, one too long
    # to square; a corner beyond float32's range.
    "n -nan 0 0 0 0 0 1e300 1e300 1e300\nt 0 0 0 1 0 0 0 1 0\n"
    "n 0 0 1 0 0 2 0 0 1\nt 0 0 0 0 1 0 0 0 1\n"
    "n 0 0 1 0 0 2 0 0 1\nt 0 0 0 1e39 0 0 0 1 5\n")

# name: the shell command, run in a folder with the examples, that writes
# the mesh; "-oKEY" stands where the output key goes.
CASES = {
    "recode": "tarvorecode icosahedron.raw -s 1.35 1 0.8 -oKEY",
    "fractal": "tarvofractal icosahedron.raw -d 4 -b 0.1 -n 0.45 -ne 0.45 -seed 5 -oKEY",
    "fractal-sphere": "tarvofractal icosahedron.raw -d 4 -sph 2 -oKEY",
    # Over 65535 vertices: uint32 indices.
    "fractal-large": "tarvofractal icosahedron.raw -d 7 -seed 3 -oKEY",
    "relax-sharp": "tarvofractal icosahedron.raw -d 3 -seed 5 > stone.raw 2> /dev/null && "
                   "tarvorelax stone.raw -s 2 -a 30 -oKEY",
    "weather": "tarvoweather valley.raw -e 0.001 -s 3 -oKEY",
    "empty": "tarvorecode empty.raw -oKEY",
    "odd": "tarvorecode odd.tin -oKEY",
}


def make(bindir, examples, work, names, key):
    """Runs the cases' commands with key; returns the output files."""
    for f in ("icosahedron.raw", "valley.raw"):
        shutil.copy(os.path.join(examples, f), work)
    open(os.path.join(work, "empty.raw"), "w").close()
    with open(os.path.join(work, "odd.tin"), "w") as f:
        f.write(ODD_TIN)
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ["PATH"])
    paths = {}
    for name in names:
        path = os.path.join(work, "%s.%s" % (name, key))
        with open(path, "wb") as out:
            r = subprocess.run(CASES[name].replace("-oKEY", "-o" + key), shell=True, cwd=work, env=env,
                               stdout=out, stderr=subprocess.PIPE)
        if r.returncode != 0:
            sys.exit("%s: status %d\n%s" % (CASES[name], r.returncode, r.stderr.decode()))
        paths[name] = path
    return paths


def validator(bindir, examples, work):
    if shutil.which("node") is None or not os.path.isdir(os.path.join(VALIDATOR, "node_modules", "gltf-validator")):
        print("node or the glTF validator is missing (scripts/install-deps installs it)")
        return SKIP
    # The plain files and the compact ones; the validator cannot look into
    # buffers compressed with EXT_meshopt_compression, and says so in an
    # info, not a warning.
    paths = list(make(bindir, examples, work, CASES, "glb").values())
    paths += list(make(bindir, examples, work, CASES, "glbc").values())
    r = subprocess.run(["node", os.path.join(VALIDATOR, "validate.js")] + paths)
    return 1 if r.returncode else 0


BLENDER_SCRIPT = r'''
import numpy
numpy.bool = bool  # Blender 3.4's glTF importer and Debian's numpy
import bpy, json, sys
result = {}
for path in sys.argv[sys.argv.index("--") + 1:]:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=path)
    meshes = []
    for o in bpy.context.scene.objects:
        if o.type == "MESH":
            world = [o.matrix_world @ v.co for v in o.data.vertices]
            meshes.append({"vertices": len(o.data.vertices), "faces": len(o.data.polygons),
                           "lo": [min(p[i] for p in world) for i in range(3)],
                           "hi": [max(p[i] for p in world) for i in range(3)]})
    result[path] = meshes
print("RESULT " + json.dumps(result))
'''


def blender(bindir, examples, work):
    if shutil.which("blender") is None:
        print("blender is not installed")
        return SKIP
    names = ["recode", "fractal-sphere", "relax-sharp", "weather", "empty"]
    paths = make(bindir, examples, work, names, "glb")
    tins = make(bindir, examples, work, names, "tin")
    script = os.path.join(work, "import.py")
    with open(script, "w") as f:
        f.write(BLENDER_SCRIPT)
    r = subprocess.run(["blender", "-b", "--python", script, "--"] + [paths[n] for n in names],
                       capture_output=True, text=True)
    lines = [l for l in r.stdout.splitlines() if l.startswith("RESULT ")]
    if r.returncode != 0 or not lines:
        sys.exit("blender: status %d\n%s%s" % (r.returncode, r.stdout[-3000:], r.stderr[-3000:]))
    found = json.loads(lines[-1][len("RESULT "):])
    for name in names:
        with open(tins[name]) as f:
            tris = glb.read_tin(f.read())
        # The TIN of the same run: one vertex per node, or per node and
        # corner normal when every triangle carries normals.
        normals = bool(tris) and all(n for _, n in tris)
        keys = {(c[k], n[k] if normals else None) for c, n in tris for k in range(3)}
        meshes = found[paths[name]]
        print("%s: Blender finds %r" % (name, meshes))
        if not tris:
            if meshes:
                sys.exit("%s: a mesh where there are no triangles" % name)
            continue
        if len(meshes) != 1 or meshes[0]["vertices"] != len(keys) or meshes[0]["faces"] != len(tris):
            sys.exit("%s: expected one mesh of %d vertices and %d faces" % (name, len(keys), len(tris)))
        lo, hi = glb.box([p for c, _ in tris for p in c])
        # TIN holds six decimals; float32 rounds, and so does the import's
        # turn (in float32 too, so one axis leaks into another by the
        # rounding of the largest coordinate).
        size = max(abs(v) for v in lo + hi)
        for want, got in zip(lo + hi, meshes[0]["lo"] + meshes[0]["hi"]):
            if abs(want - got) > 1e-6 + 4e-7 * size:
                sys.exit("%s: bounding box %r %r, expected %r %r (+z up)"
                         % (name, meshes[0]["lo"], meshes[0]["hi"], lo, hi))
    return 0


def f3d(bindir, examples, work):
    if shutil.which("f3d") is None or shutil.which("xvfb-run") is None:
        print("f3d or xvfb-run is not installed")
        return SKIP
    from PIL import Image
    paths = make(bindir, examples, work, ["fractal", "relax-sharp"], "glb")
    for name, path in paths.items():
        png = path + ".png"
        r = subprocess.run(["xvfb-run", "-a", "f3d", path, "--output=" + png, "--resolution=320,240"],
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0 or not os.path.exists(png):
            sys.exit("f3d %s: status %d\n%s" % (name, r.returncode, r.stderr[-2000:]))
        pixels = list(Image.open(png).convert("RGB").getdata())
        background = pixels[0]
        shown = sum(1 for p in pixels if p != background)
        print("%s: f3d draws %d of %d pixels" % (name, shown, len(pixels)))
        if shown < len(pixels) // 50:
            sys.exit("%s: the picture is blank" % name)
    return 0


def main():
    mode, bindir, examples = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    work = tempfile.mkdtemp()
    try:
        return {"validator": validator, "blender": blender, "f3d": f3d}[mode](bindir, examples, work)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
