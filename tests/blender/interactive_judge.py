"""The add-on as a person uses it, in Blender with a window (under xvfb-run,
started by run_addon_judge --interactive): from the Add menu a run is modal
and adds one object that one undo takes away; Esc stops a long run and adds
nothing; a run of more than a million triangles asks first and adds nothing
until confirmed; the confirmed run (the operator run again from its
properties, as the confirmation does) goes modal and adds its object.
Events come from Blender's event simulation; the steps run on a timer.
"""

import os
import sys

import bpy

ZIP, BIN = sys.argv[sys.argv.index("--") + 1:][:2]
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    sys.stdout.flush()
    if not ok:
        failures.append(what)


def view3d():
    win = bpy.context.window_manager.windows[0]
    area = [a for a in win.screen.areas if a.type == "VIEW_3D"][0]
    region = [r for r in area.regions if r.type == "WINDOW"][0]
    return dict(window=win, area=area, region=region, screen=win.screen)


def stones():
    return [o for o in bpy.data.objects if o.name.startswith("Stone")]


def op(mode, **kw):
    with bpy.context.temp_override(**view3d()):
        return bpy.ops.mesh.tarvokit_stone(mode, **kw)


def running():
    """Whether programs still run: Blender's child processes."""
    children = []
    for task in os.listdir("/proc/self/task"):
        with open("/proc/self/task/%s/children" % task) as f:
            children += f.read().split()
    return bool(children)


def wait_while(busy, seconds=60):
    """Timer intervals until busy() is false (or the time is up)."""
    for _ in range(int(seconds * 10)):
        if not busy():
            return
        yield 0.1


def steps():
    check(op("INVOKE_DEFAULT", levels=3, seed=7) == {"RUNNING_MODAL"}, "a run from the menu is modal")
    yield from wait_while(lambda: running() or not stones())
    check([len(o.data.polygons) for o in stones()] == [1280], "it added one stone of 1280 triangles")
    last = bpy.context.window_manager.operators[-1]
    check(last.bl_idname == "MESH_OT_tarvokit_stone" and not last.properties.interactive,
          "registered for the redo panel, which remakes it without the modal loop")
    with bpy.context.temp_override(**view3d()):
        bpy.ops.ed.undo()
    check(stones() == [], "one undo takes it away")
    # Half a million triangles eroded 300 steps: some forty seconds of work.
    with bpy.context.temp_override(**view3d()):
        started = bpy.ops.mesh.tarvokit_terrain("INVOKE_DEFAULT", cells=32, levels=4, steps=300)
    check(started == {"RUNNING_MODAL"} and running(), "a long run starts")
    yield 0.5
    view3d()["window"].event_simulate(type="ESC", value="PRESS")
    yield from wait_while(running, 10)
    yield 0.5
    check(not running() and not [o for o in bpy.data.objects if o.name.startswith("Terrain")],
          "Esc stopped it: its programs ended, nothing added")
    check(op("INVOKE_DEFAULT", levels=8) == {"INTERFACE"} and stones() == [],
          "1.3 million triangles: asks first, nothing added")
    check(op("EXEC_DEFAULT", levels=2, interactive=True) == {"RUNNING_MODAL"}, "the confirmed run is modal")
    yield from wait_while(lambda: running() or not stones())
    check([len(o.data.polygons) for o in stones()] == [320], "the confirmed run added its stone")


def main():
    bpy.ops.preferences.addon_install(filepath=ZIP, overwrite=True)
    bpy.ops.preferences.addon_enable(module="tarvokit_addon")
    bpy.context.preferences.addons["tarvokit_addon"].preferences.programs_folder = BIN
    walk = steps()

    def tick():
        try:
            return next(walk)
        except StopIteration:
            pass
        except Exception as e:  # a broken step ends the run as a failure
            check(False, "step raised %r" % e)
        print("%d failures" % len(failures))
        sys.stdout.flush()
        os._exit(1 if failures else 0)

    bpy.app.timers.register(tick, first_interval=1.0)


main()
