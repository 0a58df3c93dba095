#!/usr/bin/python3
"""The glTF reader against files made here: what it reads (transforms
through the node tree, mirroring, strips and fans, indexed and unindexed,
strides, sparse, normalized and quantized attributes, seams merged into
nodes, +y up turned to +z up), in each container (.glb, .gltf with a .bin
beside it, .gltf with a data URI, and both on standard input), which buffer
URIs it opens, and bad input, each a one-line message and status 1.
    reader.py TARVORECODE"""

import base64
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

FLOAT, UBYTE, BYTE, USHORT, SHORT, UINT = 5126, 5121, 5120, 5123, 5122, 5125
FMT = {FLOAT: "f", UBYTE: "B", BYTE: "b", USHORT: "H", SHORT: "h", UINT: "I"}
SIZE = {FLOAT: 4, UBYTE: 1, BYTE: 1, USHORT: 2, SHORT: 2, UINT: 4}
WIDTH = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}


class Asset:
    """A glTF asset being made: its JSON and one binary buffer."""

    def __init__(self):
        self.json = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": []}], "nodes": [],
                     "meshes": [], "accessors": [], "bufferViews": [], "buffers": []}
        self.bin = bytearray()

    def view(self, data, stride=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        v = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if stride:
            v["byteStride"] = stride
        self.bin += data
        self.json["bufferViews"].append(v)
        return len(self.json["bufferViews"]) - 1

    def accessor(self, values, ctype=FLOAT, kind="VEC3", normalized=False, stride=None, **extra):
        """values: a flat list; with a stride, each element is padded to it."""
        n = WIDTH[kind]
        count = len(values) // n
        element = struct.pack("<%d%s" % (n, FMT[ctype]), *values[:n]) if values else b""
        if stride:
            data = b"".join(struct.pack("<%d%s" % (n, FMT[ctype]), *values[i * n:i * n + n]).ljust(stride, b"\xee")
                            for i in range(count))
        else:
            data = struct.pack("<%d%s" % (len(values), FMT[ctype]), *values)
        a = {"bufferView": self.view(data, stride), "componentType": ctype, "count": count, "type": kind}
        if normalized:
            a["normalized"] = True
        a.update(extra)
        del element
        self.json["accessors"].append(a)
        return len(self.json["accessors"]) - 1

    def mesh(self, *primitives):
        self.json["meshes"].append({"primitives": list(primitives)})
        return len(self.json["meshes"]) - 1

    def node(self, root=True, **fields):
        self.json["nodes"].append(fields)
        i = len(self.json["nodes"]) - 1
        if root:
            self.json["scenes"][0]["nodes"].append(i)
        return i

    def finished(self, uri=None):
        j = json.loads(json.dumps(self.json))
        j["buffers"] = [{"byteLength": len(self.bin)}]
        if uri:
            j["buffers"][0]["uri"] = uri
        return j

    def glb(self, j=None):
        text = json.dumps(j or self.finished()).encode()
        text += b" " * (-len(text) % 4)
        data = bytes(self.bin) + b"\0" * (-len(self.bin) % 4)
        chunks = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(data), b"BIN\0") + data
        return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks

    def embedded(self):
        uri = "data:application/octet-stream;base64," + base64.b64encode(bytes(self.bin)).decode()
        return json.dumps(self.finished(uri)).encode()


def triangle_mesh(a, positions, indices=None, normals=None, mode=None, **kw):
    attributes = {"POSITION": a.accessor(positions, **kw)}
    if normals:
        attributes["NORMAL"] = a.accessor(normals)
    p = {"attributes": attributes}
    if indices is not None:
        p["indices"] = a.accessor(indices, UINT if max(indices) > 65535 else USHORT, "SCALAR")
    if mode is not None:
        p["mode"] = mode
    return a.mesh(p)


def run(recode, cwd, args, stdin=None):
    p = subprocess.run([recode] + args, cwd=cwd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def read_tin(text):
    """[(corners, normals or None)] in the order written."""
    out, pending = [], None
    for line in text.splitlines():
        v = [float(x) for x in line[1:].split()]
        t = [tuple(v[i:i + 3]) for i in (0, 3, 6)]
        if line[0] == "n":
            pending = t
        else:
            out.append((t, pending))
            pending = None
    return out


def up(p):
    """A glTF position (+y up) as the suite has it (+z up)."""
    return (p[0], -p[2], p[1])


def same(got, want, tol=1e-6):
    if len(got) != len(want):
        return False
    for (gc, gn), (wc, wn) in zip(got, want):
        if (gn is None) != (wn is None):
            return False
        pairs = list(zip(gc, wc)) + (list(zip(gn, wn)) if wn else [])
        if any(abs(x - y) > tol for p, q in pairs for x, y in zip(p, q)):
            return False
    return True


FAILURES = []


def fail(what):
    FAILURES.append(what)
    print("FAIL:", what)


def reads(recode, work, name, a, want, message_tail=""):
    """Every container of the asset reads as `want`: the triangles in file
    order, corners in +z up (the reader gives them in reverse)."""
    sep = a.finished("%s.bin" % name)
    forms = {
        name + ".glb": (a.glb(), None),
        name + ".gltf": (json.dumps(sep).encode(), bytes(a.bin)),
        name + "-embedded.gltf": (a.embedded(), None),
    }
    for file, (data, bin_data) in forms.items():
        with open(os.path.join(work, file), "wb") as f:
            f.write(data)
        if bin_data is not None:
            with open(os.path.join(work, name + ".bin"), "wb") as f:
                f.write(bin_data)
    runs = [(file, [file, "-otin"], None) for file in forms]
    runs += [(name + ".glb on standard input", ["-", "-otin"], forms[name + ".glb"][0]),
             (name + "-embedded.gltf on standard input", ["-", "-otin"], forms[name + "-embedded.gltf"][0])]
    for label, args, stdin in runs:
        status, out, err = run(recode, work, args, stdin)
        shown = "standard input" if stdin is not None else args[0]
        lines = err.splitlines()
        expected_first = "Opening file %s...%s%d tris" % (shown, "." * (len(want) // 5000), len(want))
        if status != 0 or not lines or lines[0] != expected_first:
            fail("%s: status %d, messages %r" % (label, status, err))
            continue
        if message_tail and message_tail not in err:
            fail("%s: messages %r lack %r" % (label, err, message_tail))
        got = read_tin(out)[::-1]
        if not same(got, want):
            fail("%s: read %r, expected %r" % (label, got, want))


def feature_cases():
    """(name, asset, the triangles it holds, a message it gives)."""
    cases = []

    def reads(recode, work, name, a, want, message_tail=""):
        cases.append((name, a, want, message_tail))

    recode = work = None
    tri = [0, 0, 0, 1, 0, 0, 0, 1, 0]
    corners = [tuple(tri[i:i + 3]) for i in (0, 3, 6)]
    plain = [([up(p) for p in corners], None)]

    a = Asset()
    a.node(mesh=triangle_mesh(a, tri))
    reads(recode, work, "unindexed", a, plain)

    # Two triangles, indexed, with normals; a third vertex list repeats a
    # position with another normal (a seam): one node, each corner its own
    # normal.
    a = Asset()
    pos = [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0]
    nrm = [0, 0, 1] * 4 + [0, 1, 0]
    a.node(mesh=triangle_mesh(a, pos, [0, 1, 2, 4, 3, 2], nrm))
    P = [tuple(pos[i:i + 3]) for i in range(0, 15, 3)]
    N = [tuple(nrm[i:i + 3]) for i in range(0, 15, 3)]
    want = [([up(P[0]), up(P[1]), up(P[2])], [up(N[0])] * 3), ([up(P[4]), up(P[3]), up(P[2])], [up(N[4]), up(N[3]), up(N[2])])]
    reads(recode, work, "indexed", a, want)

    # Strips and fans with glTF's winding; points and lines left out.
    a = Asset()
    strip_pos = [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0]
    m = a.mesh({"attributes": {"POSITION": a.accessor(strip_pos)}, "mode": 5},
               {"attributes": {"POSITION": a.accessor(strip_pos)}, "mode": 6},
               {"attributes": {"POSITION": a.accessor(strip_pos)}, "mode": 0},
               {"attributes": {"POSITION": a.accessor(strip_pos)}, "mode": 1})
    a.node(mesh=m)
    S = [up(tuple(strip_pos[i:i + 3])) for i in range(0, 15, 3)]
    want = [([S[0], S[1], S[2]], None), ([S[1], S[3], S[2]], None), ([S[2], S[3], S[4]], None),
            ([S[1], S[2], S[0]], None), ([S[2], S[3], S[0]], None), ([S[3], S[4], S[0]], None)]
    reads(recode, work, "strips", a, want, "Left out 2 primitives of points or lines\n")

    # The node tree: a parent moved and scaled, a child turned a quarter
    # about z, another child given by a matrix, a mirrored one (scale -1 in
    # x) whose triangles keep their orientation, and a mesh used twice.
    a = Asset()
    m = triangle_mesh(a, tri, normals=[0, 0, 1] * 3)
    s = math.sqrt(0.5)
    child = a.node(root=False, mesh=m, rotation=[0, 0, s, s])
    mat = a.node(root=False, mesh=m, matrix=[2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1])
    mirror = a.node(root=False, mesh=m, scale=[-1, 1, 1])
    a.node(mesh=m, translation=[10, 0, 0], scale=[1, 3, 1], children=[child, mat, mirror])

    def tree(point, parent=True):
        x, y, z = point
        return x + 10, 3 * y, z

    def place(f):
        return [up(f(p)) for p in corners]

    n_up = up((0, 0, 1))
    want = [(place(tree), [n_up] * 3),
            (place(lambda p: tree((-p[1], p[0], p[2]))), [n_up] * 3),
            (place(lambda p: tree((2 * p[0] + 5, 2 * p[1] + 6, 2 * p[2] + 7))), [n_up] * 3)]
    mirrored = place(lambda p: tree((-p[0], p[1], p[2])))
    want.append(([mirrored[0], mirrored[2], mirrored[1]], [n_up] * 3))
    reads(recode, work, "tree", a, want)

    # Strides, normalized and unnormalized integers, and a sparse accessor
    # that moves one vertex.
    a = Asset()
    m1 = triangle_mesh(a, tri, stride=16)
    m2 = triangle_mesh(a, [0, 0, 0, 32767, 0, 0, 0, -32767, 0], ctype=SHORT, normalized=True, stride=8)
    m3 = triangle_mesh(a, [0, 0, 0, 200, 0, 0, 0, 3, 0], ctype=UBYTE)
    sparse_idx = a.view(struct.pack("<H", 1))
    sparse_val = a.view(struct.pack("<3f", 4, 5, 6))
    acc = a.accessor(tri, sparse={"count": 1, "indices": {"bufferView": sparse_idx, "componentType": USHORT},
                                  "values": {"bufferView": sparse_val}})
    m4 = a.mesh({"attributes": {"POSITION": acc}})
    for m in (m1, m2, m3, m4):
        a.node(mesh=m)
    want = [plain[0], ([up(p) for p in [(0, 0, 0), (1, 0, 0), (0, -1, 0)]], None),
            ([up(p) for p in [(0, 0, 0), (200, 0, 0), (0, 3, 0)]], None),
            ([up(p) for p in [(0, 0, 0), (4, 5, 6), (0, 1, 0)]], None)]
    reads(recode, work, "accessors", a, want)

    # A triangle with a corner that is not finite is left out.
    a = Asset()
    a.node(mesh=triangle_mesh(a, tri + [0, 0, 0, float("inf"), 0, 0, 0, 1, 0]))
    reads(recode, work, "infinite", a, plain, "Left out 1 triangles whose corners are not finite\n")
    return cases


def seed_assets():
    """The assets of the cases, for the fuzzing harnesses' seeds."""
    return [a for _, a, _, _ in feature_cases()]


def features(recode, work):
    for name, a, want, tail in feature_cases():
        reads(recode, work, name, a, want, tail)
    status, out, _ = run(recode, work, ["indexed.glb", "-oobj"])
    if status != 0 or sum(1 for line in out.splitlines() if line.startswith("v ")) != 4:
        fail("the seam's two vertices at one position are not one node:\n" + out)


def buffer_uris(recode, work):
    """Which URIs a .gltf may name: files beside it, in folders below it,
    escaped; nothing outside its folder, no other scheme."""
    os.makedirs(os.path.join(work, "in", "sub dir"), exist_ok=True)
    a = Asset()
    a.node(mesh=triangle_mesh(a, [0, 0, 0, 1, 0, 0, 0, 1, 0]))
    with open(os.path.join(work, "in", "sub dir", "b.bin"), "wb") as f:
        f.write(bytes(a.bin))
    with open(os.path.join(work, "outside.bin"), "wb") as f:
        f.write(bytes(a.bin))
    good = ["sub%20dir/b.bin", "./sub dir/b.bin", "sub%20dir/./b.bin"]
    bad = {"../outside.bin": "leaves the glTF file's folder",
           "sub%20dir/..%2F..%2Foutside.bin": "leaves the glTF file's folder",
           "%2E%2E/outside.bin": "leaves the glTF file's folder",
           os.path.join(work, "outside.bin"): "leaves the glTF file's folder",
           "file://" + os.path.join(work, "outside.bin"): "is not a relative path",
           "http://example.com/b.bin": "is not a relative path",
           "sub%20dir/b.bin?x=1": "has a query or fragment",
           "b.bin%00.png": "leaves the glTF file's folder",
           "sub%2": "has a % that begins no escape",
           "data:application/octet-stream,AAAA": "a data URI that is not base64",
           "data:application/octet-stream;base64,@@@@": "its data URI is not valid base64",
           "missing.bin": "cannot open the buffer file missing.bin"}
    for i, uri in enumerate(good + list(bad)):
        name = os.path.join("in", "u%d.gltf" % i)
        with open(os.path.join(work, name), "w") as f:
            json.dump(a.finished(uri), f)
        status, out, err = run(recode, work, [name, "-oraw"])
        if uri in good:
            if status != 0 or len(out.splitlines()) != 1:
                fail("buffer URI %r: status %d, %r" % (uri, status, err))
            continue
        if status != 1 or out or bad[uri] not in err or not err.endswith("\nQuitting.") or err.count("\n") != 1:
            fail("buffer URI %r: status %d, messages %r" % (uri, status, err))
    # A byteLength beyond the file's size: nothing is allocated for it.
    j = a.finished("sub%20dir/b.bin")
    j["buffers"][0]["byteLength"] = 1 << 50
    with open(os.path.join(work, "in", "long.gltf"), "w") as f:
        json.dump(j, f)
    status, out, err = run(recode, work, [os.path.join("in", "long.gltf"), "-oraw"])
    if status != 1 or "holds fewer bytes than its byteLength" not in err:
        fail("a buffer file shorter than its byteLength: status %d, %r" % (status, err))
    # Standard input has no folder: data URIs only.
    status, _, err = run(recode, work, ["-", "-oraw"], json.dumps(a.finished("b.bin")).encode())
    if status != 1 or "standard input has no folder" not in err:
        fail("a file URI on standard input: status %d, %r" % (status, err))


def bad_input(recode, work):
    a = Asset()
    a.node(mesh=triangle_mesh(a, [0, 0, 0, 1, 0, 0, 0, 1, 0], [0, 1, 2]))
    good = a.glb()
    json_len = struct.unpack_from("<I", good, 12)[0]
    bin_at = 20 + json_len

    def with_json(change):
        j = a.finished()
        change(j)
        return a.glb(j)

    def set_(path, value):
        def change(j):
            o = j
            for k in path[:-1]:
                o = o[k]
            o[path[-1]] = value
        return change

    swapped = good[:12] + good[bin_at:] + good[12:bin_at]
    cases = {
        "empty": (b"", "shorter than the 12-byte glb header"),
        "cut header": (good[:11], "shorter than the 12-byte glb header"),
        "cut body": (good[:-4], "the file ends before the"),
        "longer": (good + b"\0\0\0\0", "more than the"),
        "magic": (b"GLTF" + good[4:], "does not begin with the glb magic"),
        "version": (good[:4] + struct.pack("<I", 1) + good[8:], "glb version 1 is not read"),
        "chunks swapped": (swapped, "the first chunk is not the JSON chunk"),
        "chunk too long": (good[:12] + struct.pack("<I", 1 << 30) + good[16:], "chunk 0 reaches beyond"),
        "not JSON": (good[:20] + b"x" * json_len + good[bin_at:], "the JSON is not valid"),
        "not glTF": (with_json(lambda j: j.pop("asset")), "the JSON is no glTF asset"),
        "version 1": (with_json(set_(["asset", "version"], "1.0")), "glTF version 1.0 is not read"),
        "required": (with_json(set_(["extensionsRequired"], ["KHR_draco_mesh_compression"])),
                     "requires the extension KHR_draco_mesh_compression"),
        "view beyond": (with_json(set_(["bufferViews", 0, "byteLength"], 1000)), "reaches beyond its buffer"),
        "accessor beyond": (with_json(set_(["accessors", 0, "count"], 1000)), "reaches beyond its buffer view"),
        "index beyond": (with_json(set_(["accessors", 0, "count"], 2)), "holds an index beyond"),
        "count too big": (with_json(set_(["accessors", 1, "count"], 1 << 40)), "is not a whole number in range"),
        "negative": (with_json(set_(["accessors", 1, "byteOffset"], -4)), "is not a whole number in range"),
        "no view": (with_json(set_(["accessors", 1, "bufferView"], 9)), "there is no bufferView 9"),
        "wrong type": (with_json(set_(["accessors", 0, "type"], "VEC2")), "is no VEC3 accessor"),
        "cycle": (with_json(set_(["nodes", 0, "children"], [0])), "node 0 is reached twice"),
        "buffer short": (with_json(set_(["buffers", 0, "byteLength"], 4000)), "the binary chunk holds fewer bytes"),
        "string count": (with_json(set_(["accessors", 0, "count"], "3")), "is not a whole number in range"),
        "deep": (b'{"asset":{"version":"2.0"},"x":' + b"[" * 100000 + b"]" * 100000 + b"}", None),
    }
    for label, (data, message) in cases.items():
        name = "deep.gltf" if label == "deep" else "bad.glb"
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        status, out, err = run(recode, work, [name, "-oraw"])
        if label == "deep":
            if status != 0 or err.splitlines()[0] != "Opening file deep.gltf...0 tris":
                fail("deep JSON: status %d, %r" % (status, err))
            continue
        if (status != 1 or out or not err.startswith("Opening file bad.glb...ERROR (read_gltf): ") or
                message not in err or not err.endswith("\nQuitting.") or err.count("\n") != 1):
            fail("%s: status %d, messages %r" % (label, status, err))


def main():
    recode = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        features(recode, work)
        buffer_uris(recode, work)
        bad_input(recode, work)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
