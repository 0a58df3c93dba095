"""The add-on as a person uses it, in Blender with a window (under xvfb-run,
started by run_addon_judge --interactive): from the Add menu a run is modal
and adds one object; a change in the redo panel remakes it in place; one
undo takes it away; Esc stops a long run and adds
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
        try:
            with open("/proc/self/task/%s/children" % task) as f:
                children += f.read().split()
        except FileNotFoundError:  # a thread that has just ended
            pass
    return bool(children)


def wait_while(busy, seconds=60):
    """Timer intervals until busy() is false (or the time is up)."""
    for _ in range(int(seconds * 10)):
        if not busy():
            return
        yield 0.1


def redo_seed():
    """Turns the redo panel's Seed up by two, as a person does: clicks on
    the panel's header (the first one closes the splash screen) until the
    panel is open, then Ctrl and the wheel twice over the Seed field (the row
    under the Recipe row at Blender's default interface scale).  Each step
    waits for Blender to have drawn the one before."""
    w = view3d()["window"]

    def hud():
        area = [a for a in w.screen.areas if a.type == "VIEW_3D"][0]
        return [r for r in area.regions if r.type == "HUD"][0]

    for _ in range(6):
        if hud().height > 200:
            break
        w.event_simulate(type="MOUSEMOVE", value="NOTHING", x=120, y=104)
        yield 0.3
        w.event_simulate(type="LEFTMOUSE", value="PRESS", x=120, y=104)
        w.event_simulate(type="LEFTMOUSE", value="RELEASE", x=120, y=104)
        yield from wait_while(lambda: hud().height <= 200, 2)
    x, y = hud().x + hud().width // 2, hud().y + hud().height - 66
    w.event_simulate(type="MOUSEMOVE", value="NOTHING", x=x, y=y)
    yield 0.3
    for _ in range(2):
        w.event_simulate(type="WHEELUPMOUSE", value="PRESS", x=x, y=y, ctrl=True)
        yield 0.3
    yield from wait_while(lambda: running() or not stones()
                          or not stones()[0]["tarvokit_command"].endswith(" -seed 9 -oglb"), 30)


def steps():
    check(op("INVOKE_DEFAULT", levels=3, seed=7) == {"RUNNING_MODAL"}, "a run from the menu is modal")
    yield from wait_while(lambda: running() or not stones())
    check([len(o.data.polygons) for o in stones()] == [1280], "it added one stone of 1280 triangles")
    last = bpy.context.window_manager.operators[-1]
    check(last.bl_idname == "MESH_OT_tarvokit_stone" and not last.properties.interactive,
          "registered for the redo panel, which remakes it without the modal loop")
    yield from redo_seed()
    remade = stones()
    check(len(remade) == 1 and remade[0]["tarvokit_command"].endswith(" -seed 9 -oglb"),
          "the redo panel's seed, turned up twice, remade the stone in place with seed 9")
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
