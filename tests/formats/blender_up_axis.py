#!/usr/bin/python3
"""Blender takes +y as up in OBJ files (its OBJ settings "Forward -Z, Up Y")
and the suite takes +z: tarvorecode's -toz and -toy turn between the two.
Judged by Blender 3.4 with both of its OBJ exporters and importers, default
settings:
- a box Blender exports as OBJ, turned by -toz, has the bounding box Blender
  reports for it (z up), and its corner normals still point out of its faces;
- a terrain (z up), turned by -toy and imported into Blender, lies flat in
  Blender's frame, its relief along z, its faces looking up;
- STL and PLY need no turn: Blender's default settings there read our files
  with z up.
    blender_up_axis.py BIN_DIR TERRAIN_RAW"""

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# Runs inside Blender.  "export DIR": a box of sides 1, 2, 3 at (0.5, -1, 4),
# turned about z so that no side lies along an axis, exported with each OBJ
# exporter; prints its world bounding box.  "import FILE...": imports each
# file with the importer its name says and prints the bounding box and the
# area-weighted mean polygon normal.
BLENDER_SCRIPT = r'''
import bpy, json, sys
from mathutils import Vector
args = sys.argv[sys.argv.index("--") + 1:]
result = {}

def box_of(objects):
    points = [o.matrix_world @ v.co for o in objects for v in o.data.vertices]
    return [[min(p[k] for p in points) for k in range(3)], [max(p[k] for p in points) for k in range(3)]]

if args[0] == "export":
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.mesh.primitive_cube_add(size=1, location=(0.5, -1, 4), rotation=(0, 0, 0.3), scale=(1, 2, 3))
    bpy.ops.object.transform_apply(location=False, rotation=True, scale=True)
    obj = bpy.context.active_object
    result["box"] = box_of([obj])
    bpy.ops.export_scene.obj(filepath=args[1] + "/legacy.obj", use_triangles=True, use_materials=False)
    bpy.ops.wm.obj_export(filepath=args[1] + "/new.obj", export_triangulated_mesh=True, export_materials=False)
else:
    for path in args[1:]:
        bpy.ops.wm.read_factory_settings(use_empty=True)
        if path.endswith(".stl"):
            bpy.ops.import_mesh.stl(filepath=path)
        elif path.endswith(".ply"):
            bpy.ops.import_mesh.ply(filepath=path)
        elif "legacy" in path:
            bpy.ops.import_scene.obj(filepath=path)
        else:
            bpy.ops.wm.obj_import(filepath=path)
        objects = [o for o in bpy.context.scene.objects if o.type == "MESH"]
        up = Vector((0, 0, 0))
        for o in objects:
            for p in o.data.polygons:
                up += (o.matrix_world.to_3x3() @ p.normal) * p.area
        result[path] = {"box": box_of(objects), "normal": list(up.normalized())}
print("RESULT " + json.dumps(result))
'''


def blender(blender_bin, work, *args):
    script = os.path.join(work, "judge.py")
    with open(script, "w") as f:
        f.write(BLENDER_SCRIPT)
    run = subprocess.run([blender_bin, "-b", "--factory-startup", "--python", script, "--"] + list(args),
                         capture_output=True, text=True, timeout=180)
    lines = [l for l in run.stdout.splitlines() if l.startswith("RESULT ")]
    if run.returncode != 0 or not lines:
        sys.exit("blender failed:\n%s\n%s" % (run.stdout[-2000:], run.stderr[-2000:]))
    return json.loads(lines[-1][len("RESULT "):])


def recode(bin_dir, work, args, out):
    with open(os.path.join(work, out), "wb") as f:
        subprocess.run([os.path.join(bin_dir, "tarvorecode")] + args, cwd=work, stdout=f,
                       stderr=subprocess.DEVNULL, check=True)
    with open(os.path.join(work, out), "rb") as f:
        return f.read()


def raw_corners(text):
    rows = [[float(w) for w in line.split()] for line in text.decode().splitlines() if line.strip()]
    return [[r[3 * k:3 * k + 3] for k in range(3)] for r in rows]


def box(points):
    return [[min(p[k] for p in points) for k in range(3)], [max(p[k] for p in points) for k in range(3)]]


def far(a, b):
    return max(abs(x - y) for u, v in zip(a, b) for x, y in zip(u, v))


def tin_normal_problem(text):
    """Every corner normal of the TIN points along its triangle's own normal
    (the box's corners are split per face, so the two agree)."""
    lines = text.decode().split("\n")
    if not any(line.startswith("n ") for line in lines):
        return "no corner normals"
    worst = 0.0
    for n_line, t_line in zip(lines, lines[1:]):
        if not (n_line.startswith("n ") and t_line.startswith("t ")):
            continue
        n = [float(w) for w in n_line.split()[1:]]
        t = [float(w) for w in t_line.split()[1:]]
        a, b, c = t[0:3], t[3:6], t[6:9]
        e = [b[i] - a[i] for i in range(3)]
        f = [c[i] - a[i] for i in range(3)]
        cr = [e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]]
        length = math.sqrt(sum(x * x for x in cr))
        for k in range(3):
            worst = max(worst, max(abs(n[3 * k + i] - cr[i] / length) for i in range(3)))
    return None if worst < 1e-4 else "corner normals differ from the faces' by %.3g" % worst


def main():
    bin_dir, terrain = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    blender_bin = shutil.which("blender")
    if not blender_bin:
        print("blender is not installed")
        return SKIP
    failed = False
    with tempfile.TemporaryDirectory() as work:
        exported = blender(blender_bin, work, "export", work)
        want = exported["box"]
        for name in ("legacy.obj", "new.obj"):
            as_read = box([p for t in raw_corners(recode(bin_dir, work, [name], "plain.raw")) for p in t])
            turned = box([p for t in raw_corners(recode(bin_dir, work, [name, "-toz"], "up.raw")) for p in t])
            problem = tin_normal_problem(recode(bin_dir, work, [name, "-toz", "-otin"], "up.tin"))
            ok = far(turned, want) < 1e-5 and far(as_read, want) > 1 and not problem
            print("Blender's box %s; %s as read %s, with -toz %s%s" % (want, name, as_read, turned,
                                                                        "; " + problem if problem else ""))
            failed |= not ok
        shutil.copy(terrain, os.path.join(work, "terrain.raw"))
        ours = box([p for t in raw_corners(recode(bin_dir, work, ["terrain.raw"], "terrain-copy.raw")) for p in t])
        recode(bin_dir, work, ["terrain.raw", "-toy", "-oobj"], "legacy-terrain.obj")
        recode(bin_dir, work, ["terrain.raw", "-toy", "-oobj"], "new-terrain.obj")
        recode(bin_dir, work, ["terrain.raw", "-ostl"], "terrain.stl")
        recode(bin_dir, work, ["terrain.raw", "-oply"], "terrain.ply")
        names = ["legacy-terrain.obj", "new-terrain.obj", "terrain.stl", "terrain.ply"]
        imported = blender(blender_bin, work, "import", *[os.path.join(work, n) for n in names])
        for name in names:
            r = imported[os.path.join(work, name)]
            ok = far(r["box"], ours) < 1e-5 and r["normal"][2] > 0.9
            print("%s in Blender: box %s, mean normal %s (ours: box %s)" % (name, r["box"], r["normal"], ours))
            failed |= not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
