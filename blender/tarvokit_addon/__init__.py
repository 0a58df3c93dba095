"""tarvokit in Blender: Add > Mesh > Stone and Add > Mesh > Terrain.

The add-on runs the installed tarvokit programs (on PATH, or in the folder set
in its preferences) and turns their binary glTF output into a mesh object at
the 3D cursor; the shell command line that made it is kept on the object as
the custom property "tarvokit_command".
"""

bl_info = {
    "name": "tarvokit stones and terrain",
    "author": "tarvokit developers",
    "version": (0, 1, 0),
    "blender": (3, 4, 0),
    "location": "View3D > Add > Mesh > Stone / Terrain",
    "description": "Procedural stones and terrain made by the tarvokit programs",
    "category": "Add Mesh",
}

import bpy

from . import operators


class TarvokitPreferences(bpy.types.AddonPreferences):
    bl_idname = __name__

    programs_folder: bpy.props.StringProperty(
        name="Programs folder",
        description="Folder holding tarvofractal and the other tarvokit programs "
                    "(empty: look them up on PATH)",
        subtype="DIR_PATH", default="")

    def draw(self, context):
        self.layout.prop(self, "programs_folder")


def menu_add(self, context):
    self.layout.operator(operators.AddStone.bl_idname, text="Stone", icon="MESH_ICOSPHERE")
    self.layout.operator(operators.AddTerrain.bl_idname, text="Terrain", icon="MESH_GRID")


classes = (TarvokitPreferences, operators.AddStone, operators.AddTerrain)


def register():
    for c in classes:
        bpy.utils.register_class(c)
    bpy.types.VIEW3D_MT_mesh_add.append(menu_add)


def unregister():
    bpy.types.VIEW3D_MT_mesh_add.remove(menu_add)
    for c in reversed(classes):
        bpy.utils.unregister_class(c)
