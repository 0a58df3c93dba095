"""A Blender mesh from the bytes of a binary glTF file written by the suite.

The suite's .glb holds one indexed triangle primitive: float32 positions, float32
normals when every corner has one, and uint16 or uint32 indices.  The positions
are the suite's own (+z up, Blender's up too; the file's node only turns them
for +y-up viewers), so they are taken as they are, without Blender's glTF
importer.  Vertices that the file splits only for their corner normals are
joined again, so the Blender mesh is connected, and the normals become
custom split normals.
"""

import json
import struct

import numpy


def read_glb(data):
    """(positions n x 3, normals n x 3 or None, triangles m x 3) as numpy
    arrays; ValueError on a file that is not such a glb."""
    if len(data) < 20 or data[:4] != b"glTF":
        raise ValueError("not a binary glTF file")
    json_len, kind = struct.unpack_from("<I4s", data, 12)
    if kind != b"JSON":
        raise ValueError("no JSON chunk")
    doc = json.loads(bytes(data[20:20 + json_len]).decode("utf-8"))
    at = 20 + json_len
    if not doc.get("meshes"):
        return numpy.zeros((0, 3), numpy.float32), None, numpy.zeros((0, 3), numpy.int64)
    bin_len, kind = struct.unpack_from("<I4s", data, at)
    if kind != b"BIN\x00":
        raise ValueError("no binary chunk")
    blob = memoryview(data)[at + 8:at + 8 + bin_len]
    prim = doc["meshes"][0]["primitives"][0]

    def accessor(i, width):
        a = doc["accessors"][i]
        view = doc["bufferViews"][a["bufferView"]]
        dtype = {5126: "<f4", 5125: "<u4", 5123: "<u2"}[a["componentType"]]
        start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
        arr = numpy.frombuffer(blob, dtype=dtype, count=a["count"] * width, offset=start)
        return arr.reshape(-1, width)

    positions = accessor(prim["attributes"]["POSITION"], 3)
    normals = accessor(prim["attributes"]["NORMAL"], 3) if "NORMAL" in prim["attributes"] else None
    triangles = accessor(prim["indices"], 1).reshape(-1, 3).astype(numpy.int64)
    return positions, normals, triangles


def joined(positions, normals, triangles):
    """Joins vertices at the same position: (nodes, triangles over the nodes,
    the corner normals m x 3 x 3 or None).  Triangles with two corners at one
    node are dropped, as a Blender face cannot have them."""
    if len(positions) == 0:
        return positions, triangles, None
    nodes, inverse = numpy.unique(positions, axis=0, return_inverse=True)
    inverse = inverse.reshape(-1)
    tris = inverse[triangles]
    keep = (tris[:, 0] != tris[:, 1]) & (tris[:, 1] != tris[:, 2]) & (tris[:, 0] != tris[:, 2])
    corner_normals = normals[triangles[keep]] if normals is not None else None
    return nodes, tris[keep], corner_normals


def build_mesh(bpy, name, data):
    """A new bpy mesh datablock from glb bytes."""
    nodes, tris, corner_normals = joined(*read_glb(data))
    mesh = bpy.data.meshes.new(name)
    mesh.vertices.add(len(nodes))
    mesh.vertices.foreach_set("co", nodes.astype(numpy.float32).ravel())
    mesh.loops.add(3 * len(tris))
    mesh.loops.foreach_set("vertex_index", tris.astype(numpy.int32).ravel())
    mesh.polygons.add(len(tris))
    mesh.polygons.foreach_set("loop_start", numpy.arange(0, 3 * len(tris), 3, dtype=numpy.int32))
    mesh.polygons.foreach_set("loop_total", numpy.full(len(tris), 3, dtype=numpy.int32))
    mesh.update(calc_edges=True)
    if corner_normals is not None and len(tris):
        mesh.polygons.foreach_set("use_smooth", numpy.ones(len(tris), dtype=bool))
        if hasattr(mesh, "use_auto_smooth"):  # needed for custom normals before Blender 4.1
            mesh.use_auto_smooth = True
            mesh.auto_smooth_angle = 3.14159265
        mesh.normals_split_custom_set(corner_normals.reshape(-1, 3).tolist())
    return mesh
