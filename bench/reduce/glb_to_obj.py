#!/usr/bin/python3
"""Writes the triangles of a binary glTF file's scene as OBJ, in world
coordinates (every node's transform applied), so that files written by
different programs can be compared in one frame:
    glb_to_obj.py IN.glb OUT.obj
Float32 positions only (gltfpack with -noq, our writer)."""

import json
import math
import struct
import sys


def matrix(node):
    if "matrix" in node:
        m = node["matrix"]
        return [[m[c * 4 + r] for c in range(4)] for r in range(4)]
    x, y, z, w = node.get("rotation", [0, 0, 0, 1])
    sx, sy, sz = node.get("scale", [1, 1, 1])
    tx, ty, tz = node.get("translation", [0, 0, 0])
    r = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
         [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
         [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
    s = (sx, sy, sz)
    return [[r[i][0] * s[0], r[i][1] * s[1], r[i][2] * s[2], (tx, ty, tz)[i]] for i in range(3)] + [[0, 0, 0, 1]]


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def main():
    data = open(sys.argv[1], "rb").read()
    jlen = struct.unpack_from("<I", data, 12)[0]
    j = json.loads(data[20:20 + jlen])
    bin_at = 20 + jlen + 8
    binary = data[bin_at:]

    def accessor(i):
        a = j["accessors"][i]
        v = j["bufferViews"][a["bufferView"]]
        code = {5126: "f", 5125: "I", 5123: "H", 5121: "B"}[a["componentType"]]
        width = {"VEC3": 3, "SCALAR": 1}[a["type"]]
        start = v.get("byteOffset", 0) + a.get("byteOffset", 0)
        size = struct.calcsize(code) * width
        stride = v.get("byteStride", size)
        if stride == size:
            return struct.unpack_from("<%d%s" % (a["count"] * width, code), binary, start)
        out = []
        for k in range(a["count"]):
            out += struct.unpack_from("<%d%s" % (width, code), binary, start + k * stride)
        return out

    out = open(sys.argv[2], "w")
    base = 1
    identity = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]

    def visit(n, parent):
        nonlocal base
        node = j["nodes"][n]
        m = mul(parent, matrix(node))
        if "mesh" in node:
            for prim in j["meshes"][node["mesh"]]["primitives"]:
                p = accessor(prim["attributes"]["POSITION"])
                idx = accessor(prim["indices"])
                lines = []
                for k in range(0, len(p), 3):
                    x, y, z = p[k:k + 3]
                    w = [m[i][0] * x + m[i][1] * y + m[i][2] * z + m[i][3] for i in range(3)]
                    lines.append("v %r %r %r\n" % tuple(w))
                for k in range(0, len(idx), 3):
                    lines.append("f %d %d %d\n" % (idx[k] + base, idx[k + 1] + base, idx[k + 2] + base))
                out.write("".join(lines))
                base += len(p) // 3
        for c in node.get("children", []):
            visit(c, m)

    for n in j["scenes"][j.get("scene", 0)]["nodes"]:
        visit(n, identity)


if __name__ == "__main__":
    main()
