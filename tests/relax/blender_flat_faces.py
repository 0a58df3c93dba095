#!/usr/bin/python3
"""Blender imports tarvorelax's OBJ of an icosahedron with sharp-edge corner
normals (-a 30: every edge is sharper than 30 degrees) with flat faces: with
either of its OBJ importers, the split normal of every corner of every
polygon is the polygon's own normal.
    blender_flat_faces.py BIN_DIR ICOSAHEDRON_RAW"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# Runs inside Blender: imports the file with each importer and prints, per
# importer, the counts and the largest distance between a corner's split
# normal and its polygon's normal.
BLENDER_SCRIPT = r'''
import numpy
numpy.bool = bool
import bpy, json, sys
path = sys.argv[sys.argv.index("--") + 1]
result = {}
for importer in ("import_scene.obj", "wm.obj_import"):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    if importer == "import_scene.obj":
        bpy.ops.import_scene.obj(filepath=path)
    else:
        bpy.ops.wm.obj_import(filepath=path)
    mesh = [o for o in bpy.context.scene.objects if o.type == "MESH"][0].data
    mesh.calc_normals_split()
    worst = max((mesh.loops[i].normal - p.normal).length for p in mesh.polygons for i in p.loop_indices)
    result[importer] = {"vertices": len(mesh.vertices), "polygons": len(mesh.polygons),
                        "custom": bool(mesh.has_custom_normals), "worst": worst}
print("RESULT " + json.dumps(result))
'''


def main():
    bin_dir, ico = sys.argv[1], os.path.abspath(sys.argv[2])
    blender = shutil.which("blender")
    if not blender:
        print("blender is not installed")
        return SKIP
    with tempfile.TemporaryDirectory() as work:
        obj = os.path.join(work, "ico.obj")
        with open(obj, "w") as f:
            subprocess.run([os.path.join(bin_dir, "tarvorelax"), ico, "-a", "30", "-oobj"], stdout=f,
                           stderr=subprocess.DEVNULL, check=True)
        script = os.path.join(work, "check.py")
        with open(script, "w") as f:
            f.write(BLENDER_SCRIPT)
        run = subprocess.run([blender, "-b", "--factory-startup", "--python", script, "--", obj],
                             capture_output=True, text=True, timeout=120)
        lines = [l for l in run.stdout.splitlines() if l.startswith("RESULT ")]
        if run.returncode != 0 or not lines:
            print(run.stdout[-2000:], run.stderr[-2000:])
            return 1
        result = json.loads(lines[-1][len("RESULT "):])
    failed = False
    for importer, r in sorted(result.items()):
        print("%s: %d vertices, %d polygons, custom normals %s, largest corner-to-face normal distance %.3g"
              % (importer, r["vertices"], r["polygons"], r["custom"], r["worst"]))
        if r["vertices"] != 12 or r["polygons"] != 20 or not r["custom"] or r["worst"] > 1e-5:
            print("  the faces are not flat")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
