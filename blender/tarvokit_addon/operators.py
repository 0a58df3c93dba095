"""The Stone and Terrain operators: their parameters, and the run behind them.

From the Add menu a run is modal: it polls the programs on a timer, shows
Blender's progress indicator, and Esc stops it; a run expected to make more
than a million triangles asks first.  From the redo panel and from scripts the
run waits for the programs (with the progress indicator too).  The object
appears only when every program has succeeded; an error is reported with the
failing program's own message and leaves the scene as it was.
"""

import time

import bpy
from bpy.props import (BoolProperty, EnumProperty, FloatProperty, FloatVectorProperty,
                       IntProperty, StringProperty)

from . import glb_mesh, pipeline

try:
    RECIPES = pipeline.load_recipes()
except (OSError, ValueError):
    RECIPES = {"stone": [], "terrain": []}


def recipe_items(kind):
    items = [("CUSTOM", "Custom", "The parameters as set")]
    for r in RECIPES[kind]:
        items.append((r["name"], r.get("label", r["name"]), r.get("description", "")))
    return items


def apply_recipe(op, kind, keep_set=False):
    """Sets the operator's parameters from its chosen recipe: the defaults,
    then the recipe's own; with keep_set, parameters the caller gave stay as
    given (a script's recipe=..., seed=...)."""
    op.applied = op.recipe
    for r in RECIPES[kind]:
        if r["name"] == op.recipe:
            values = dict(pipeline.defaults(kind))
            values.update(r["params"])
            for k, v in values.items():
                if k != "heightmap" and not (keep_set and op.properties.is_property_set(k)):
                    setattr(op, k, v)


def params_of(op, kind):
    params = {}
    for k, default in pipeline.defaults(kind).items():
        v = getattr(op, k)
        params[k] = list(v) if isinstance(default, list) else v
    if kind == "terrain":
        params["heightmap"] = bpy.path.abspath(params["heightmap"]) if params["heightmap"] else ""
    return params


def programs_folder(context):
    addon = context.preferences.addons.get(__package__)
    if addon and addon.preferences:
        return bpy.path.abspath(addon.preferences.programs_folder)
    return ""


def start(op, context, kind):
    """Makes the plan and starts its programs: the Run, or None after an
    error report."""
    try:
        plan = pipeline.plan(kind, params_of(op, kind))
        names = [st[0] for st in plan.stages]
        folder = programs_folder(context)
        programs = pipeline.find_programs(names, folder)
        # The stored command names the programs as found: by path when they
        # come from the preferences' folder, by name when from PATH.
        op._plan, op._shown = plan, programs if folder else {}
        return pipeline.Run(plan, programs)
    except (LookupError, ValueError) as e:
        op.report({"ERROR"}, str(e))
        return None


def finish(op, context, kind, run):
    """Makes the object from a finished run."""
    data, error = run.result()
    if error:
        op.report({"ERROR"}, error)
        return {"CANCELLED"}
    name = "Stone" if kind == "stone" else "Terrain"
    try:
        mesh = glb_mesh.build_mesh(bpy, name, data)
    except (ValueError, KeyError, IndexError) as e:
        op.report({"ERROR"}, "the programs' output could not be read: %s" % e)
        return {"CANCELLED"}
    if not mesh.polygons:
        bpy.data.meshes.remove(mesh)
        op.report({"ERROR"}, "%s wrote no triangles" % op._plan.stages[-1][0])
        return {"CANCELLED"}
    obj = bpy.data.objects.new(name, mesh)
    obj.location = context.scene.cursor.location
    obj["tarvokit_command"] = op._plan.shell(op._shown)
    context.collection.objects.link(obj)
    for o in context.view_layer.objects.selected:
        o.select_set(False)
    obj.select_set(True)
    context.view_layer.objects.active = obj
    return {"FINISHED"}


def recipe_given(op, kind):
    # A recipe chosen in the panel is applied as it is chosen; one given by a
    # script is applied here, once.
    if op.recipe != "CUSTOM" and op.applied != op.recipe:
        apply_recipe(op, kind, keep_set=True)


def execute(op, context, kind):
    recipe_given(op, kind)
    if op.interactive and context.window is not None:
        return start_modal(op, context, kind)
    run = start(op, context, kind)
    if run is None:
        return {"CANCELLED"}
    wm = context.window_manager
    wm.progress_begin(0, 100)
    try:
        while not run.poll():
            wm.progress_update(int(100 * run.progress()))
            time.sleep(0.02)
    finally:
        wm.progress_end()
    return finish(op, context, kind, run)


def invoke(op, context, event, kind):
    # The confirmation runs the operator anew from its properties, so the
    # wish for the modal run is a property too.
    op.interactive = True
    recipe_given(op, kind)
    try:
        large = pipeline.plan(kind, params_of(op, kind)).asks_first()
    except ValueError:
        large = False  # execute reports the fault
    if large:
        return context.window_manager.invoke_confirm(op, event)
    return op.execute(context)


def start_modal(op, context, kind):
    op.interactive = False  # the redo panel runs without the modal loop
    run = start(op, context, kind)
    if run is None:
        return {"CANCELLED"}
    op._run = run
    wm = context.window_manager
    op._timer = wm.event_timer_add(0.1, window=context.window)
    wm.progress_begin(0, 100)
    wm.modal_handler_add(op)
    return {"RUNNING_MODAL"}


def modal(op, context, event, kind):
    wm = context.window_manager
    run = op._run
    if event.type == "ESC":
        run.cancel()
        run.result()
        _end_modal(op, context)
        op.report({"WARNING"}, "Cancelled: nothing was added")
        return {"CANCELLED"}
    if event.type == "TIMER":
        if run.poll():
            _end_modal(op, context)
            return finish(op, context, kind, run)
        wm.progress_update(int(100 * run.progress()))
    # The scene waits for the run: other events are held back until it ends.
    return {"RUNNING_MODAL"}


def _end_modal(op, context):
    wm = context.window_manager
    wm.event_timer_remove(op._timer)
    wm.progress_end()


def draw_stone(op, layout):
    """The redo panel: the parameters that matter for the choices made."""
    for name in ("recipe", "seed", "levels", "scheme", "stretch", "sphere"):
        layout.prop(op, name)
    if op.sphere:
        layout.prop(op, "sphere_radius")
    for name in ("plane", "plane_exponent", "normal", "normal_exponent", "smooth", "shading"):
        layout.prop(op, name)
    if op.shading == "SHARP":
        layout.prop(op, "angle")


def draw_terrain(op, layout):
    layout.prop(op, "recipe")
    layout.prop(op, "source")
    shape = ("profile", "cells", "size", "relief") if op.source == "GRID" else ("heightmap", "scale")
    for name in shape + ("seed", "levels", "clamp_edges", "plane", "normal", "erode"):
        layout.prop(op, name)
    if op.erode:
        layout.prop(op, "rate")
        layout.prop(op, "steps")
    layout.prop(op, "smooth_shading")


def _update_stone(self, context):
    apply_recipe(self, "stone")


def _update_terrain(self, context):
    apply_recipe(self, "terrain")


D = pipeline.STONE_DEFAULTS
T = pipeline.TERRAIN_DEFAULTS


class AddStone(bpy.types.Operator):
    """Add a rough stone made by tarvofractal and tarvorelax"""
    bl_idname = "mesh.tarvokit_stone"
    bl_label = "Stone"
    bl_options = {"REGISTER", "UNDO"}

    recipe: EnumProperty(name="Recipe", items=recipe_items("stone"), update=_update_stone)
    applied: StringProperty(default="", options={"HIDDEN", "SKIP_SAVE"})
    interactive: BoolProperty(default=False, options={"HIDDEN", "SKIP_SAVE"})
    seed: IntProperty(name="Seed", default=D["seed"], min=0)
    levels: IntProperty(name="Levels", default=D["levels"], min=0, max=10,
                        description="Levels of subdivision")
    scheme: EnumProperty(name="Scheme", default=D["scheme"], items=[
        ("4", "Four-way", "Each triangle becomes four; the nodes move"),
        ("3", "Three-way", "Each triangle becomes three around a new centre node")])
    stretch: FloatVectorProperty(name="Stretch", default=D["stretch"], size=3,
                                 description="Factors along x, y, z applied to the starting icosahedron")
    sphere: BoolProperty(name="Force sphere", default=D["sphere"],
                         description="Push the nodes onto a sphere after every level")
    sphere_radius: FloatProperty(name="Sphere radius", default=D["sphere_radius"], min=0,
                                 description="0: the farthest node's distance")
    plane: FloatProperty(name="In-plane push", default=D["plane"], min=0, precision=3)
    plane_exponent: FloatProperty(name="In-plane shrink", default=D["plane_exponent"], min=0,
                                  description="Factor on the in-plane push per level")
    normal: FloatProperty(name="Normal push", default=D["normal"], precision=3)
    normal_exponent: FloatProperty(name="Normal shrink", default=D["normal_exponent"], min=0,
                                   description="Factor on the push along the normal per level")
    smooth: IntProperty(name="Smoothing passes", default=D["smooth"], min=0, max=100)
    shading: EnumProperty(name="Normals", default=D["shading"], items=[
        ("FLAT", "Flat", "No normals: flat faces"),
        ("SMOOTH", "Smooth", "Smooth node normals"),
        ("SHARP", "Sharp edges", "Normals that break at edges sharper than the angle")])
    angle: FloatProperty(name="Sharp angle", default=D["angle"], min=0, max=180)

    def draw(self, context):
        draw_stone(self, self.layout)

    def execute(self, context):
        return execute(self, context, "stone")

    def invoke(self, context, event):
        return invoke(self, context, event, "stone")

    def modal(self, context, event):
        return modal(self, context, event, "stone")


class AddTerrain(bpy.types.Operator):
    """Add a terrain refined by tarvofractal and eroded by tarvoweather"""
    bl_idname = "mesh.tarvokit_terrain"
    bl_label = "Terrain"
    bl_options = {"REGISTER", "UNDO"}

    recipe: EnumProperty(name="Recipe", items=recipe_items("terrain"), update=_update_terrain)
    applied: StringProperty(default="", options={"HIDDEN", "SKIP_SAVE"})
    interactive: BoolProperty(default=False, options={"HIDDEN", "SKIP_SAVE"})
    source: EnumProperty(name="From", default=T["source"], items=[
        ("GRID", "Grid", "A square grid of the chosen shape"),
        ("HEIGHTMAP", "Heightmap", "A PNG, PGM or TIFF heightmap")])
    profile: EnumProperty(name="Shape", default=T["profile"], items=[
        (k, k.title(), "") for k in pipeline.PROFILES])
    cells: IntProperty(name="Cells", default=T["cells"], min=1, max=64)
    size: FloatProperty(name="Size", default=T["size"], min=0.001)
    relief: FloatProperty(name="Relief", default=T["relief"])
    heightmap: StringProperty(name="Heightmap", default="", subtype="FILE_PATH")
    scale: FloatVectorProperty(name="Heightmap scale", default=T["scale"], size=3)
    seed: IntProperty(name="Seed", default=T["seed"], min=0)
    levels: IntProperty(name="Levels", default=T["levels"], min=0, max=10)
    clamp_edges: BoolProperty(name="Straight edges", default=T["clamp_edges"])
    plane: FloatProperty(name="In-plane push", default=T["plane"], min=0, precision=3)
    normal: FloatProperty(name="Normal push", default=T["normal"], precision=3)
    erode: BoolProperty(name="Erode", default=T["erode"])
    rate: FloatProperty(name="Erosion rate", default=T["rate"], min=0, precision=4)
    steps: IntProperty(name="Rain steps", default=T["steps"], min=0, max=1000)
    smooth_shading: BoolProperty(name="Smooth shading", default=T["smooth_shading"])

    def draw(self, context):
        draw_terrain(self, self.layout)

    def execute(self, context):
        return execute(self, context, "terrain")

    def invoke(self, context, event):
        return invoke(self, context, event, "terrain")

    def modal(self, context, event):
        return modal(self, context, event, "terrain")
