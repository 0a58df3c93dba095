"""Headless Blender judges the add-on (run by run_addon_judge, inside
`blender -b --factory-startup --python addon_judge.py -- ZIP BIN SCRATCH`).

It installs and enables the zip, then makes every recipe and a few changed
parameter sets with both operators.  Each object's triangle and vertex counts
and bounding box must equal those of the command line stored on it, run here
by the shell outside Blender; the same seed must give the same mesh; a
missing program and a bad parameter must give an error report and leave the
scene as it was.  Every check is printed; the exit status is 1 on a failure.
"""

import os
import subprocess
import sys
import traceback

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gltf"))
import glb  # noqa: E402  (the glTF tests' reader)

ZIP, BIN, SCRATCH = sys.argv[sys.argv.index("--") + 1:][:3]
MODULE = "tarvokit_addon"
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def prefs():
    return bpy.context.preferences.addons[MODULE].preferences


def outside(command):
    """The glb that the stored command line writes, run by the shell with
    the programs first on PATH; its joined nodes, triangles and bounds."""
    env = dict(os.environ, PATH=BIN + os.pathsep + os.environ.get("PATH", ""))
    done = subprocess.run(["sh", "-c", command], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    if done.returncode:
        raise AssertionError("stored command failed: %s" % done.stderr.decode()[-300:])
    g = glb.Glb(done.stdout)
    # Vertices split only by their normals are one node in Blender.
    nodes = {}
    for p in g.positions:
        nodes.setdefault(p, len(nodes))
    tris = 0
    for k in range(0, len(g.indices), 3):
        a, b, c = (nodes[g.positions[v]] for v in g.indices[k:k + 3])
        tris += a != b and b != c and a != c
    lo, hi = glb.box(g.positions)
    return len(nodes), tris, lo, hi


def mesh_facts(obj):
    co = [tuple(v.co) for v in obj.data.vertices]
    lo, hi = glb.box(co)
    return len(co), len(obj.data.polygons), lo, hi


def scene_state():
    return (sorted(o.name for o in bpy.data.objects), len(bpy.data.meshes))


def make(op, label, **kw):
    """Runs the operator; the new object, after checking it against its
    stored command line."""
    before = set(bpy.data.objects)
    result = op(**kw)
    new = [o for o in bpy.data.objects if o not in before]
    check(result == {"FINISHED"} and len(new) == 1, "%s: one new object" % label)
    obj = new[0]
    command = obj.get("tarvokit_command", "")
    check(command.startswith("printf ") or command.startswith("tarvo"), "%s: command stored" % label)
    check(tuple(obj.location) == (1.0, 2.0, 3.0), "%s: placed at the 3D cursor" % label)
    n, t, lo, hi = outside(command)
    bn, bt, blo, bhi = mesh_facts(obj)
    check((bn, bt) == (n, t) and t > 0,
          "%s: %d vertices, %d triangles (command line: %d, %d)" % (label, bn, bt, n, t))
    check((blo, bhi) == (lo, hi), "%s: bounding box %s %s (command line: %s %s)" % (label, blo, bhi, lo, hi))
    return obj, command


def expect_error(op, label, words, **kw):
    state = scene_state()
    try:
        op(**kw)
        message = None
    except RuntimeError as e:
        message = str(e)
    check(message is not None and words in message,
          "%s: error report %r" % (label, (message or "none").strip()))
    check(scene_state() == state, "%s: scene as it was" % label)


def png_heightmap(path):
    """A 17 x 17 grey heightmap saved by Blender as PNG: a dome."""
    img = bpy.data.images.new("heights", 17, 17)
    px = []
    for j in range(17):
        for i in range(17):
            h = max(0.0, 1 - ((i - 8) ** 2 + (j - 8) ** 2) / 80.0)
            px += [h, h, h, 1.0]
    img.pixels = px
    img.filepath_raw = path
    img.file_format = "PNG"
    img.save()
    bpy.data.images.remove(img)


def main():
    bpy.ops.preferences.addon_install(filepath=ZIP, overwrite=True)
    bpy.ops.preferences.addon_enable(module=MODULE)
    from tarvokit_addon import pipeline
    check(hasattr(bpy.ops.mesh, "tarvokit_stone") and hasattr(bpy.ops.mesh, "tarvokit_terrain"),
          "operators registered")
    bpy.context.scene.cursor.location = (1, 2, 3)
    prefs().programs_folder = BIN
    stone, terrain = bpy.ops.mesh.tarvokit_stone, bpy.ops.mesh.tarvokit_terrain
    recipes = pipeline.load_recipes()

    for kind, op in (("stone", stone), ("terrain", terrain)):
        for r in recipes[kind]:
            obj, command = make(op, "%s %s" % (kind, r["name"]), recipe=r["name"])
            wanted = pipeline.plan(kind, r["params"])
            expected = wanted.shell(pipeline.find_programs([s[0] for s in wanted.stages], BIN))
            check(command == expected, "%s %s: the recipe's command%s" % (
                kind, r["name"], "" if command == expected else ": %s, not %s" % (command[-200:], expected[-200:])))

    # Changed parameters, on a recipe and from the defaults.
    make(stone, "stone asteroid, seed 4, three levels", recipe="asteroid", seed=4, levels=3)
    make(stone, "stone, three-way, sphere 2, sharp 20", scheme="3", levels=3, sphere=True,
         sphere_radius=2, shading="SHARP", angle=20)
    make(stone, "stone, stretched, pushes and shrinks", levels=4, stretch=(2, 1, 0.5), plane=0.2,
         plane_exponent=0.7, normal=0.3, normal_exponent=0.3, smooth=3, shading="SMOOTH")
    make(terrain, "terrain ridge, 12 cells, no erosion", recipe="ridge", cells=12, erode=False)
    make(terrain, "terrain dome, jagged edges, flat", profile="DOME", clamp_edges=False,
         smooth_shading=False, rate=0.02, steps=3, levels=2)

    # The same seed gives the same mesh; another seed another.
    a, _ = make(stone, "stone seed 9", seed=9, levels=3)
    b, _ = make(stone, "stone seed 9 again", seed=9, levels=3)
    c, _ = make(stone, "stone seed 10", seed=10, levels=3)
    pa, pb, pc = ([tuple(v.co) for v in o.data.vertices] for o in (a, b, c))
    check(pa == pb, "seed 9 twice: the same mesh")
    check(pa != pc, "seed 10: another mesh")

    # The programs found on PATH when no folder is set: commands name them.
    prefs().programs_folder = ""
    os.environ["PATH"] = BIN + os.pathsep + os.environ.get("PATH", "")
    _, command = make(stone, "stone, programs on PATH", levels=2)
    check(" tarvofractal - " in command and BIN not in command, "stone on PATH: bare program names")

    # Faults: nothing is added.
    empty = os.path.join(SCRATCH, "no-programs")
    os.makedirs(empty, exist_ok=True)
    prefs().programs_folder = empty
    expect_error(stone, "missing programs", "tarvofractal was not found", levels=2)
    prefs().programs_folder = BIN
    missing = os.path.join(SCRATCH, "none", "heights.png")
    expect_error(terrain, "missing heightmap", "tarvofractal: ", source="HEIGHTMAP", heightmap=missing)
    expect_error(terrain, "heightmap not chosen", "no heightmap", source="HEIGHTMAP", heightmap="")
    bad = os.path.join(SCRATCH, "-d")
    with open(bad, "w") as f:
        f.write("not a mesh\n")
    expect_error(terrain, "heightmap named like an option", "tarvofractal: ", source="HEIGHTMAP",
                 heightmap=bad)

    # A stone squashed to a point: every triangle degenerate, none to show.
    expect_error(stone, "stone squashed to a point", "wrote no triangles", stretch=(0, 0, 0), levels=0)

    # A PNG heightmap, where the programs read one.
    png = os.path.join(SCRATCH, "heights.png")
    png_heightmap(png)
    probe = subprocess.run([os.path.join(BIN, "tarvorecode"), png], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
    if probe.returncode:
        print("skip  terrain from a PNG heightmap: tarvorecode does not read PNG here (%s)"
              % probe.stderr.decode().strip().splitlines()[-1:])
    else:
        make(terrain, "terrain from a PNG heightmap", source="HEIGHTMAP", heightmap=png,
             scale=(0.5, 0.5, 4), levels=2)


try:
    main()
except Exception:
    traceback.print_exc()
    failures.append("exception")
print("%d failures" % len(failures))
sys.stdout.flush()
os._exit(1 if failures else 0)
