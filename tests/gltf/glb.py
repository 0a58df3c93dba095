"""Reading binary glTF files and the text meshes they are compared with,
for the glTF tests.  The .glb reader checks the container as it goes (magic,
version, lengths, 4-byte alignment, padding) and raises ValueError on the
first fault."""

import json
import math
import struct


class Glb:
    """A decoded .glb: its JSON, its binary chunk, and the mesh's vertex
    positions, normals (None when the file has none) and corner indices."""

    def __init__(self, data):
        if len(data) < 12:
            raise ValueError("shorter than the header")
        magic, version, length = struct.unpack_from("<4sII", data, 0)
        if magic != b"glTF" or version != 2:
            raise ValueError("header %r version %d" % (magic, version))
        if length != len(data) or length % 4:
            raise ValueError("length field %d, file of %d bytes" % (length, len(data)))
        chunks = []
        at = 12
        while at < length:
            size, kind = struct.unpack_from("<I4s", data, at)
            if size % 4 or at + 8 + size > length:
                raise ValueError("chunk %r of %d bytes at %d" % (kind, size, at))
            chunks.append((kind, data[at + 8:at + 8 + size]))
            at += 8 + size
        if not chunks or chunks[0][0] != b"JSON":
            raise ValueError("no JSON chunk first")
        text = chunks[0][1]
        if b"\x00" in text:
            raise ValueError("JSON chunk padded with zeros")
        self.json = json.loads(text.decode("utf-8"))
        self.bin = b""
        if len(chunks) > 1:
            if chunks[1][0] != b"BIN\x00" or len(chunks) > 2:
                raise ValueError("chunks after JSON: %r" % [c[0] for c in chunks[1:]])
            self.bin = chunks[1][1]
            declared = self.json["buffers"][0]["byteLength"]
            if not declared <= len(self.bin) < declared + 4 or self.bin[declared:].strip(b"\x00"):
                raise ValueError("buffer of %d bytes in a chunk of %d, or padding not zero"
                                 % (declared, len(self.bin)))
        self.positions, self.normals, self.indices = [], None, []
        if "meshes" in self.json:
            prim = self.json["meshes"][0]["primitives"][0]
            self.positions = self.accessor(prim["attributes"]["POSITION"])
            if "NORMAL" in prim["attributes"]:
                self.normals = self.accessor(prim["attributes"]["NORMAL"])
            self.indices = self.accessor(prim["indices"])

    def accessor(self, i):
        a = self.json["accessors"][i]
        view = self.json["bufferViews"][a["bufferView"]]
        code = {5126: "f", 5125: "I", 5123: "H"}[a["componentType"]]
        width = {"VEC3": 3, "SCALAR": 1}[a["type"]]
        start = view["byteOffset"] + a.get("byteOffset", 0)
        if start % struct.calcsize(code):
            raise ValueError("accessor %d starts at %d" % (i, start))
        values = struct.unpack_from("<%d%s" % (a["count"] * width, code), self.bin, start)
        if width == 1:
            return list(values)
        return [tuple(values[k:k + 3]) for k in range(0, len(values), 3)]

    def triangles(self):
        """Corner positions of each triangle, in file order."""
        p = self.positions
        return [tuple(p[v] for v in self.indices[k:k + 3]) for k in range(0, len(self.indices), 3)]

    def corner_normals(self):
        n = self.normals
        return [tuple(n[v] for v in self.indices[k:k + 3]) for k in range(0, len(self.indices), 3)]


def read_glb(path):
    with open(path, "rb") as f:
        return Glb(f.read())


def f32(x):
    """x rounded to float32 as C rounds it (infinite beyond its range), as a
    Python float."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def read_tin(text):
    """Triangles of a TIN text as (corners, normals or None), in file order."""
    tris, pending = [], None
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        numbers = [float(w) for w in words[1:10]]
        corners = tuple(tuple(numbers[k:k + 3]) for k in range(0, 9, 3))
        if words[0] == "n":
            pending = corners
        elif words[0] == "t":
            tris.append((corners, pending))
            pending = None
    return tris


def box(points):
    """Lowest and highest x, y, z of the points."""
    return [min(p[i] for p in points) for i in range(3)], [max(p[i] for p in points) for i in range(3)]
