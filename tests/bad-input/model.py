"""The inputs of the bad-input matrix and what the suite must make of them.

Every input file is written at test time (the megabyte ones would be dead
weight in the repository).  For each file the tables below say, worked out
by hand from the file formats, what a mesh reader gets from it (the
triangles in file order, or the message that stops the run) and what
tarvoclip's own line reader gets from it.  The functions after them build
the messages and outputs the programs must print for such a mesh, from the
formats of the readers and writers and each program's order of steps.
"""

import math
import random
import re
import json
import struct

# ------------------------------------------------------------ input files

MESH_FORMATS = ("raw", "tin", "obj", "msh", "stl", "ply")
CLIP_FORMATS = ("raw", "tin", "rad")

BUFFER = 1 << 20  # the programs read their input in blocks of this size

# A decimal token of two million digits whose value is 0.111111...: it
# crosses two read blocks, so readers must gather a token that long.
LONG_TOKEN = "0.1" + "1" * (2 * BUFFER)
LONG_VALUE = float(LONG_TOKEN)  # correctly rounded, as strtod gives it
BLANKS = " " * BUFFER

# Bytes that can begin no record of any format: no printable ASCII at all,
# only bytes above 127, NUL and the other control characters that are not
# white space, cut into tokens by blanks and line feeds.
HIGH_ALPHABET = bytes(range(0x80, 0x100)) + bytes(range(0, 9)) + bytes(range(14, 32)) + b"\x7f"


def high_bytes(size, seed):
    rnd = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += bytes(rnd.choice(HIGH_ALPHABET) for _ in range(rnd.randint(1, 40)))
        out += rnd.choice([b" ", b"\t", b"\n", b"\r\n", b"\n\n", b" \x0b\x0c "])
    return bytes(out)


def noise(size, seed):
    """Every byte value, as a random file would hold them."""
    return random.Random(seed).randbytes(size)


# The formats' own words, numbers odd and plain, and vertex references, in a
# random order: records, faces and sections that begin well and go wrong.
WORDS = ("0", "1", "2", "3", "7", "-1", "0.5", "-2.5e3", "1e308", "-1e308", "1e-320", "inf", "nan", "+inf",
         "-inf", "+nan", ".", "-", "+", ",", "e5", "0x1p3", "99999999999", "t", "n", "v", "vn", "vt", "f",
         "1/2/3", "4//5", "2/", "#", "$NOD", "$ENDNOD", "$ELM", "$ENDELM", "default", "polygon", "p0",
         "\x00", "\xff")
WORD_GAPS = (" ", " ", " ", "\t", "\n", "\n", "\r\n", "\n\n")


def word_soup(size, seed):
    rnd = random.Random(seed)
    out = []
    length = 0
    while length < size:
        w = rnd.choice(WORDS) + rnd.choice(WORD_GAPS)
        out.append(w)
        length += len(w)
    return "".join(out)


TRI_A = ((0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0))
TRI_LONG = ((LONG_VALUE, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0))
INF, NAN = float("inf"), float("nan")
TRI_HUGE = ((1e308, 0.0, 0.0), (-1e308, 0.0, 0.0), (0.0, 1e-320, 1.0))
TRI_INF = ((INF, 0.0, 0.0), (0.0, -INF, 0.0), (0.0, 0.0, NAN))
TRI_WORDS = ((INF, NAN, 1.0), (1e308, 0.0, 0.0), (INF, 0.0, 0.0))

MSH_NODES4 = "$NOD\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n$ENDNOD\n$ELM\n"
MSH_NUMBERS = ("$NOD\n7\n1 1e308 0 0\n2 -1e308 0 0\n3 0 1e-320 1\n4 +inf 0 0\n5 0 -inf 0\n"
               "6 0 0 +nan\n7 inf nan 1\n$ENDNOD\n$ELM\n3\n1 2 0 0 3 1 2 3\n"
               "2 2 0 0 3 4 5 6\n3 2 0 0 3 7 1 4\n$ENDELM\n")
OBJ_NUMBERS = ("v 1e308 0 0\nv -1e308 0 0\nv 0 1e-320 1\nv +inf 0 0\nv 0 -inf 0\nv 0 0 +nan\n"
               "v inf nan 1\nf 1 2 3\nf 4 5 6\nf 7 1 4\n")
# RAW and TIN: a token beginning with "i" or "n" is no number, so the last
# two records end at once and are dropped (the building pass goes on right
# after "inf" and finds eight numbers before "nan"; after "nan" eight more
# before the end of the file).
RAW_NUMBERS = ("1e308 0 0 -1e308 0 0 0 1e-320 1\n+inf 0 0 0 -inf 0 0 0 +nan\n"
               "inf 0 0 1 0 0 0 1 0\nnan 1 1 1 2 2 2 3 3\n")
TIN_NORMAL = "n +inf 0 0 0 +nan 0 0 0 -inf"
TIN_NUMBERS = ("t 1e308 0 0 -1e308 0 0 0 1e-320 1\n" + TIN_NORMAL + "\nt +inf 0 0 0 -inf 0 0 0 +nan\n"
               "t inf 0 0 1 0 0 0 1 0\nt nan 1 1 1 2 2 2 3 3\n")
# tarvoclip looks only at the first character of a line's first token and
# converts the coordinates as atof does, so "inf" and "nan" are numbers to
# it when they are not the first token.
RAD_NUMBERS = ("default polygon p0\n0 0 9 1e308 0 0 -1e308 0 0 0 1e-320 1\n"
               "default polygon p1\n0 0 9 +inf 0 0 0 -inf 0 0 0 +nan\n"
               "nan 0 9 1 1 1 2 2 2 3 3 3\n"
               "default polygon p2\n0 0 9 inf 0 0 1 0 0 0 1 0\n")
# STL and PLY: the same numbers; STL and PLY read "inf" and "nan" as the
# conversion reads them.
def stl_facets(tris):
    return "".join(" facet normal 0 0 0\n  outer loop\n" + "".join("   vertex %s\n" % p for p in t)
                   + "  endloop\n endfacet\n" for t in tris)


STL_NUMBERS = ("solid numbers\n" + stl_facets([("1e308 0 0", "-1e308 0 0", "0 1e-320 1"),
                                               ("+inf 0 0", "0 -inf 0", "0 0 +nan"),
                                               ("inf nan 1", "1e308 0 0", "inf 0 0")]) + "endsolid numbers\n")
PLY_XYZ = "property float x\nproperty float y\nproperty float z\n"
PLY_FACES = "property list uchar int vertex_indices\n"


def ply_ascii(vertices, faces, comment="made for the bad-input matrix"):
    return ("ply\nformat ascii 1.0\ncomment %s\nelement vertex %d\n" % (comment, vertices) + PLY_XYZ
            + "element face %d\n" % faces + PLY_FACES + "end_header\n")


PLY_NUMBERS = (ply_ascii(7, 3) + "1e308 0 0\n-1e308 0 0\n0 1e-320 1\n+inf 0 0\n0 -inf 0\n0 0 +nan\n"
               "inf nan 1\n3 0 1 2\n3 3 4 5\n3 6 0 3\n")


# A triangle meshed by gmsh 4.8 in its default format (4.1) and in 2.2
# (`gmsh -2 tri.geo -format msh41`, `-format msh22`).
GMSH_41 = ("$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Entities\n3 3 1 0\n1 0 0 0 0 \n2 1 0 0 0 \n3 0 1 0 0 \n"
           "1 0 0 0 1 0 0 0 2 1 -2 \n2 0 0 0 1 1 0 0 2 2 -3 \n3 0 0 0 0 1 0 0 2 3 -1 \n1 0 0 0 1 1 0 0 3 1 2 3 \n"
           "$EndEntities\n$Nodes\n7 3 1 3\n0 1 0 1\n1\n0 0 0\n0 2 0 1\n2\n1 0 0\n0 3 0 1\n3\n0 1 0\n1 1 0 0\n"
           "1 2 0 0\n1 3 0 0\n2 1 0 0\n$EndNodes\n$Elements\n7 7 1 7\n0 1 15 1\n1 1 \n0 2 15 1\n2 2 \n0 3 15 1\n"
           "3 3 \n1 1 1 1\n4 1 2 \n1 2 1 1\n5 2 3 \n1 3 1 1\n6 3 1 \n2 1 2 1\n7 1 2 3 \n$EndElements\n")
GMSH_22 = ("$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$EndNodes\n$Elements\n"
           "7\n1 15 2 0 1 1\n2 15 2 0 2 2\n3 15 2 0 3 3\n4 1 2 0 1 1 2\n5 1 2 0 2 2 3\n6 1 2 0 3 3 1\n"
           "7 2 2 0 1 1 2 3\n$EndElements\n")
MSH_3 = "$NOD\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$ENDNOD\n$ELM\n"
OBJ_3 = "v 0 0 0\nv 1 0 0\nv 0 1 0\n"


def binary_stl(tris, title=b"made for the bad-input matrix"):
    data = title.ljust(80, b" ") + struct.pack("<I", len(tris))
    for t in tris:
        data += struct.pack("<12f", 0, 0, 0, *(c for p in t for c in p)) + b"\0\0"
    return data


TIN_A_NORMAL = "n 0 0 1 0 0 1 0 0 1"
LONG_NORMAL = "n " + LONG_TOKEN + " 0 0 0 0 1 0 0 1"

# A stream larger than the address space a run is given (ulimit -v, in KB):
# the mesh programs cannot keep its 160 MB; tarvoclip reads its 100 MB in
# constant memory.
HUGE_STREAM_LINE = "0 0 0 1 0 0 0 1 0"
HUGE_STREAM_LINES = {"tarvoclip": 5555555}
MEMORY_LIMIT_KB = {"tarvoclip": 65536}


def huge_stream_lines(prog):
    return HUGE_STREAM_LINES.get(prog, 8888889)


def huge_stream(prog, options):
    size = huge_stream_lines(prog) * (len(HUGE_STREAM_LINE) + 1)
    cmd = "ulimit -v %d; yes '%s' | head -c %d | %s -" % (MEMORY_LIMIT_KB.get(prog, 131072), HUGE_STREAM_LINE,
                                                            size, prog)
    return cmd + (" " + options if options else "")


# ------------------------------------------------------------ heightmaps

def png_file(width, height, depth=16, colour=0, rows=None, cut=None, packed=None):
    """A PNG image of grey levels (rows of ints; zeros when not given; or
    the bytes to deflate, `packed`), its first `cut` bytes when cut is set."""
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    if rows is None and packed is None:
        rows = [[0] * width for _ in range(height)]
    if packed is None:
        packed = b"".join(b"\0" + b"".join(struct.pack(">H" if depth == 16 else "B", v) for v in row) for row in rows)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(packed)) + chunk(b"IEND", b""))
    return data if cut is None else data[:cut]


def tiff_file(width, height, bands, values):
    """A little-endian TIFF of 32-bit float samples, one strip, the bands
    interleaved by pixel: values holds width x height x bands numbers."""
    pixels = struct.pack("<%df" % len(values), *values)
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, 32), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 8), (277, 3, 1, bands), (278, 3, 1, height), (279, 4, 1, len(pixels)),
               (284, 3, 1, 1), (339, 3, 1, 3)]
    if bands > 1:
        entries[2] = (258, 3, 1, 32)  # (one value stands for every band here)
    ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) for e in entries) + b"\0\0\0\0"
    return b"II*\0" + struct.pack("<I", 8 + len(pixels)) + pixels + ifd


# The heightmap formats, by the ends of their names.
RASTER_FORMATS = ("png", "pgm", "tif", "tiff", "asc", "grd", "dem")
RASTER_TWO = [[1, 2], [3, 4]]
DECLARED_PNG = png_file(30000, 30000, packed=bytes(1000))
# Heightmaps that stop the run, and their messages after "Opening file NAME...\n".
RASTER_FAILURES = {
    "cut.png": (png_file(3, 3, rows=[[1, 2, 3]] * 3, cut=60), "%s is not a grey PNG image that can be read: "
                "the file ends before the image does"),
    "colour.png": (png_file(2, 2, 8, 2, rows=[[0] * 6] * 2), "%s is not a grey PNG image that can be read: "
                   "the image is not grey (one channel without alpha)"),
    "one.png": (png_file(1, 1), "the raster has 1 x 1 pixels: at least 2 x 2 are needed for a cell"),
    "declared.png": (DECLARED_PNG, "%%s declares 30000 x 30000 pixels, more than its %d bytes can hold"
                     % len(DECLARED_PNG)),
    "zero.pgm": (b"P2\n0 0\n255\n", "the raster has 0 x 0 pixels: at least 2 x 2 are needed for a cell"),
    "huge.pgm": (b"P5\n100000 100000\n65535\n", "the raster has 100000 x 100000 pixels: more than a mesh can number"),
    "short.pgm": (b"P5\n30 30\n255\n" + bytes(100), "%s: the PGM header declares 30 x 30 pixels, more than the file holds"),
    "over.pgm": (b"P2\n2 2\n9\n1 2 3 10\n", "%s: pixel 3 of the PGM raster passes its largest value 9"),
    "header.pgm": (b"P2\n2 x\n9\n", "%s: the PGM header (width, height, largest value from 1 to 65535) cannot be read"),
    "nan.tif": (tiff_file(3, 2, 1, [1, 2, 3, 4, NAN, 6]), "%s: pixel 1 of row 1 holds a height that is not a finite number"),
    "inf.tif": (tiff_file(2, 2, 1, [1, INF, 3, 4]), "%s: pixel 1 of row 0 holds a height that is not a finite number"),
    "bands.tif": (tiff_file(2, 2, 2, [0] * 8), "%s has 2 bands: a heightmap has one"),
    "line.tif": (tiff_file(5, 1, 1, [0] * 5), "the raster has 5 x 1 pixels: at least 2 x 2 are needed for a cell"),
}
RASTER_GOOD = {"two.pgm": b"P2\n2 2\n9\n1 2\n3 4\n", "two.png": png_file(2, 2, rows=RASTER_TWO)}
# The mesh of a 2 x 2 raster of heights 1 2 / 3 4 (the image's rows from
# the top): the cell's two triangles, lower left, lower right, upper right
# and lower left, upper right, upper left.
RASTER_TWO_TRIS = [((0.0, 0.0, 3.0), (1.0, 0.0, 4.0), (1.0, 1.0, 2.0)),
                   ((0.0, 0.0, 3.0), (1.0, 1.0, 2.0), (0.0, 1.0, 1.0))]


def raster_failure_text(name, message):
    return "Opening file %s...\nERROR (read_raster): %s\nQuitting." % (name, message % name if "%s" in message else message)


def glb_file(doc, data):
    """A glb of the JSON document `doc` and the binary chunk `data`."""
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    data += b"\0" * (-len(data) % 4)
    chunks = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(data), b"BIN\0") + data
    return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks


# TRI_A in glTF: +y up, so the suite's (x, y, z) is glTF's (x, z, -y).
GLTF_TRI_A = struct.pack("<9f", 0, 0, -0.0, 1, 0, -0.0, 0, 0, -1) + struct.pack("<3H", 0, 1, 2) + b"\0\0"


def gltf_doc(uri=None, index_count=3, first_index=0):
    buffer = {"byteLength": len(GLTF_TRI_A)}
    if uri:
        buffer["uri"] = uri
    return {"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                          {"bufferView": 1, "byteOffset": first_index, "componentType": 5123,
                           "count": index_count, "type": "SCALAR"}],
            "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 8}],
            "buffers": [buffer]}


def gltf_files():
    one = glb_file(gltf_doc(), GLTF_TRI_A)
    at = 20 + struct.unpack_from("<I", one, 12)[0]
    bad_index = bytearray(GLTF_TRI_A)
    bad_index[36:38] = struct.pack("<H", 3)
    return {
        "one.glb": one,
        "one.bin": GLTF_TRI_A,
        "one.gltf": json.dumps(gltf_doc("one.bin")),
        "cut.glb": one[:-6],
        "magic.glb": b"GLTF" + one[4:],
        "version.glb": one[:4] + struct.pack("<I", 1) + one[8:],
        "chunks.glb": one[:12] + one[at:] + one[12:at],
        "index.glb": glb_file(gltf_doc(), bytes(bad_index)),
        "count.glb": glb_file(gltf_doc(index_count=5), GLTF_TRI_A),
        "outside.gltf": json.dumps(gltf_doc("../one.bin")),
        "absolute.gltf": json.dumps(gltf_doc("/etc/passwd")),
        "scheme.gltf": json.dumps(gltf_doc("https://example.com/one.bin")),
        "not-gltf.gltf": '{"scene": 0}',
        "empty.glb": "",
        "noise.glb": noise(BUFFER // 8, 13),
        "high.glb": high_bytes(BUFFER // 8, 17),
        "words.gltf": word_soup(20000, 5),
    }


# name: file contents (str or bytes); "folder.*" are directories.
# An input name holding control characters, OBJ lines among them; in a shell
# command it is CONTROL_WORD.
CONTROL_NAME = "one\nv 0 0 1\nf 1 2 3\r\x1b\x7f.raw"
CONTROL_WORD = "\"$(printf 'one\\nv 0 0 1\\nf 1 2 3\\r\\033\\177.raw')\""
# The name as the writers copy it: each control character a space.
CONTROL_COPY = "one v 0 0 1 f 1 2 3   .raw"


def file_contents():
    files = {}
    for f in MESH_FORMATS + ("rad",):
        files["empty." + f] = ""
        files["high." + f] = high_bytes(BUFFER + BUFFER // 8, 7)
        files["noise." + f] = noise(BUFFER + BUFFER // 8, 11)
        files["words." + f] = word_soup(20000, 3)
    files.update({
        **{name: data for name, (data, _) in RASTER_FAILURES.items()},
        **RASTER_GOOD,
        "truncated.raw": "0 0 0 1 0 0 0 1 0\n0 0 1 1 0 1 0.5 1.2",
        "truncated.tin": TIN_A_NORMAL + "\nt 0 0 0 1 0 0 0 1 0\n" + TIN_A_NORMAL + "\nt 0 0 1 1 0 1 0.5 1.2",
        "truncated.obj": "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3",
        "truncated.msh": MSH_NODES4 + "2\n1 2 0 0 3 1 2 3\n2 2 0 0 3 1 3",
        "truncated.rad": "default polygon p0\n0 0 9 0 0 0 1 0 0 0 1 0\ndefault polygon p1\n0 0 9 0 0 1 1 0 1 0.5 1.2",
        # cut after a whole element line: one element of three is missing
        "cut-at-line.msh": MSH_NODES4 + "3\n1 2 0 0 3 1 2 3\n2 2 0 0 3 1 3 4\n",
        "long.raw": LONG_TOKEN + BLANKS + " 0 0 1 0 0 0 1 0\n",
        "long.tin": "t " + LONG_TOKEN + BLANKS + " 0 0 1 0 0 0 1 0\n",
        "long.rad": "0 0 9 " + LONG_TOKEN + BLANKS + " 0 0 1 0 0 0 1 0\n",
        # OBJ and MSH need several lines for a triangle: one of them is long
        "long.obj": "v " + LONG_TOKEN + BLANKS + " 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
        "long.msh": ("$NOD" + "x" * (2 * BUFFER) + "\n3\n1 " + LONG_TOKEN + " 0 0\n2 1 0 0\n3 0 1 0\n"
                     "$ENDNOD\n$ELM\n1\n1 2 0 0 3 1 2 3\n$ENDELM\n"),
        # binary STL cut inside its last facet; ASCII PLY cut inside its last face
        "truncated.stl": binary_stl([TRI_A, TRI_A])[:-1],
        "one.stl": binary_stl([TRI_A]),
        # binary, though its header looks like the start of ASCII STL
        "solid.stl": binary_stl([TRI_A], b"solid header\nfacet"),
        "truncated.ply": ply_ascii(4, 2) + "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 0 2",
        "long.stl": ("solid long\n facet normal 0 0 1\n  outer loop\n   vertex " + LONG_TOKEN + BLANKS
                     + " 0 0\n   vertex 1 0 0\n   vertex 0 1 0\n  endloop\n endfacet\nendsolid long\n"),
        # and a header comment of megabytes
        "long.ply": (ply_ascii(3, 1, "x" * (2 * BUFFER)) + LONG_TOKEN + BLANKS + " 0 0\n1 0 0\n0 1 0\n"
                     "3 0 1 2\n"),
        # a comment line and a normal line of megabytes before a triangle
        "comment.raw": "#" + "x" * (2 * BUFFER) + "\n0 0 0 1 0 0 0 1 0\n",
        "longnormal.tin": LONG_NORMAL + "\nt 0 0 0 1 0 0 0 1 0\n",
        "numbers.raw": RAW_NUMBERS,
        "numbers.tin": TIN_NUMBERS,
        "numbers.obj": OBJ_NUMBERS,
        "numbers.msh": MSH_NUMBERS,
        "numbers.stl": STL_NUMBERS,
        "numbers.ply": PLY_NUMBERS,
        "numbers.rad": RAD_NUMBERS,
        "one.raw": "0 0 0 1 0 0 0 1 0\n",
        "ones.raw": "1 1 1 2 1 1 1 2 1\n",
        "tetra.raw": "0 0 0 0 1 0 1 0 0\n0 0 0 0 0 1 0 1 0\n0 0 0 1 0 0 0 0 1\n1 0 0 0 1 0 0 0 1\n",
        "far.raw": "0 0 0 1e80 0 0 0 0 1e80\n",
        # a node that no triangle uses
        "lonely.msh": MSH_NODES4 + "1\n1 2 0 0 3 1 2 3\n$ENDELM\n",
        "grid.raw": grid_raw(100),
        "one.obj": "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
        "scene.rad": "default polygon p0\n0 0 9 0 0 0 1 0 0 0 1 0\n",
        "words-only.txt": "a mesh\nof words only\n# and a comment\n",
        # references and counts beyond the range of int (not cut to 32 bits)
        "wrap.obj": OBJ_3 + "f 1 2 4294967298\n",
        "huge.obj": OBJ_3 + "f 1 2 99999999999999999999\n",
        "below.obj": OBJ_3 + "f 1 2 -4294967295\n",
        "wrap.msh": MSH_3 + "1\n1 2 0 0 3 1 2 4294967297\n$ENDELM\n",
        "huge.msh": MSH_3 + "1\n1 2 0 0 3 1 2 99999999999999999999\n$ENDELM\n",
        "below.msh": MSH_3 + "1\n1 2 0 0 3 1 0 99999999999999999999\n$ENDELM\n",
        "number.msh": "$NOD\n3\n1 0 0 0\n2 1 0 0\n4294967299 0 1 0\n$ENDNOD\n$ELM\n1\n1 2 0 0 3 1 2 3\n$ENDELM\n",
        "count.msh": "$NOD\n4294967299\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$ENDNOD\n$ELM\n1\n1 2 0 0 3 1 2 3\n$ENDELM\n",
        "elements.msh": MSH_3 + "4294967297\n1 2 0 0 3 1 2 3\n$ENDELM\n",
        "wrap.ply": ply_ascii(3, 1) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 4294967298\n",
        "listcount.ply": ply_ascii(3, 1) + "0 0 0\n1 0 0\n0 1 0\n4294967299 0 1 2\n",
        "count.ply": ("ply\nformat ascii 1.0\nelement vertex 2147483648\n" + PLY_XYZ + "element face 1\n"
                      + PLY_FACES + "end_header\n"),
        # gmsh's later formats
        "gmsh41.msh": GMSH_41,
        "gmsh22.msh": GMSH_22,
        # a vertex that no face uses, not finite (scanners write them for
        # missing points), and a face that uses one
        "holes.ply": ply_ascii(5, 2) + "0 0 0\n1 0 0\n0 1 0\nnan nan nan\n0 inf 0\n3 0 1 2\n3 0 4 1\n",
    })
    files.update(gltf_files())
    files[CONTROL_NAME] = files["one.raw"]
    return files


def grid_raw(n):
    """A flat n x n grid of squares, two triangles each."""
    lines = []
    for i in range(n):
        for j in range(n):
            x0, x1, y0, y1 = i / n, (i + 1) / n, j / n, (j + 1) / n
            lines.append("%g %g 0 %g %g 0 %g %g 0" % (x0, y0, x1, y0, x1, y1))
            lines.append("%g %g 0 %g %g 0 %g %g 0" % (x0, y0, x1, y1, x0, y1))
    return "\n".join(lines) + "\n"


GRID_TRIS = 2 * 100 * 100

# ----------------------------------------------- what the readers make of it

OPEN_FAILS = "Could not open input file %s\n"
STDIN_NAME = "standard input"
STDIN_EMPTY = "Standard input is empty\n"
STDIN_NO_FORMAT = "Standard input fits no input file format\n"
MESH_NOT_READ = "Standard input is %s, which is not a supported input file format\n"
CLIP_NOT_READ = ("Standard input is %s, which is not a supported input file format for tarvoclip\n"
                 "Supported input file formats are: .raw, .tin, and .rad\n")
OUT_OF_MEMORY = "Out of memory\n"
BELOW_1 = "ERROR (read_obj): node index in file is <1\nQuitting."


class Mesh:
    """A file read into triangles (file order), with what the reader printed.

    prescanned: records the RAW/TIN prescan accepted (one "." per 5000),
    vertices: the vertex lines the OBJ prescan counted, extra_dots: the dots
    of the building pass besides one per 5000 triangles (a TIN normal
    record read while the triangle count is still 0 prints one), left_out:
    the triangles the STL and PLY readers leave out because a corner is not
    finite."""

    def __init__(self, tris, prescanned=0, vertices=0, extra_dots=0, normals=None, left_out=0):
        self.tris = list(tris)
        self.prescanned = prescanned
        self.vertices = vertices
        self.extra_dots = extra_dots
        self.normals = normals or {}  # file-order index: three corner normals
        self.left_out = left_out


class Failure:
    """A read that stops the run with `message` after "Opening file NAME..."
    (for OBJ after the prescan of `vertices` vertex lines; for STL, whose
    prescan finds the fault, after the prescan of `vertices` facets)."""

    def __init__(self, message, vertices=0, status=1):
        self.message = message
        self.vertices = vertices
        self.status = status


STL_NOT_ASCII = " nor ASCII STL (it does not begin with \"solid\")\nQuitting."


def stl_neither(data):
    """The STL reader's message for bytes that are neither binary nor ASCII STL."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    head = "ERROR (read_stl): the file is neither binary STL "
    if len(data) < 84:
        return Failure(head + "(it is shorter than the 84-byte header)" + STL_NOT_ASCII)
    count = struct.unpack("<I", data[80:84])[0]
    return Failure(head + "(its %d facets need %d bytes, it holds %d)" % (count, 84 + 50 * count, len(data))
                   + STL_NOT_ASCII)


PLY_NO_MAGIC = Failure("ERROR (read_ply): the file does not begin with the line \"ply\"\nQuitting.")


# Whether a reader meets the file at all depends on the name only; these are
# the contents' readings, for the mesh readers of the six formats.
_FILES = file_contents()
MESH_READINGS = {
    "empty": dict({f: Mesh([]) for f in MESH_FORMATS}, stl=stl_neither(""), ply=PLY_NO_MAGIC),
    "high": dict({f: Mesh([]) for f in MESH_FORMATS}, stl=stl_neither(_FILES["high.stl"]), ply=PLY_NO_MAGIC),
    "truncated": {
        "raw": Mesh([TRI_A], prescanned=1),
        "tin": Mesh([TRI_A], prescanned=1, extra_dots=1,
                    normals={0: ((0, 0, 1), (0, 0, 1), (0, 0, 1))}),
        "obj": Failure(BELOW_1, vertices=4),
        "msh": Failure(BELOW_1),
        "stl": stl_neither(_FILES["truncated.stl"]),
        "ply": Failure("ERROR (read_ply): the file ends before the elements its header counts\nQuitting."),
    },
    "long": {
        "raw": Mesh([TRI_LONG], prescanned=1),
        "tin": Mesh([TRI_LONG], prescanned=1),
        "obj": Mesh([TRI_LONG], vertices=3),
        "msh": Mesh([TRI_LONG]),
        "stl": Mesh([TRI_LONG], prescanned=1),
        "ply": Mesh([TRI_LONG]),
    },
    "numbers": {
        "raw": Mesh([TRI_HUGE, TRI_INF], prescanned=2),
        "tin": Mesh([TRI_HUGE, TRI_INF], prescanned=2,
                    normals={1: ((INF, 0, 0), (0, NAN, 0), (0, 0, -INF))}),
        "obj": Mesh([TRI_HUGE, TRI_INF, TRI_WORDS], vertices=7),
        "msh": Mesh([TRI_HUGE, TRI_INF, TRI_WORDS]),
        # (the triangles with a corner that is not finite are left out)
        "stl": Mesh([TRI_HUGE], prescanned=3, left_out=2),
        "ply": Mesh([TRI_HUGE], left_out=2),
    },
}

# tarvoclip's readings: the triangles in file order, and for TIN the normal
# line saved for a triangle (printed before it in TIN output).
CLIP_READINGS = {
    "empty": {f: [] for f in CLIP_FORMATS},
    "high": {f: [] for f in CLIP_FORMATS},
    "truncated": {f: [TRI_A] for f in CLIP_FORMATS},
    "long": {f: [TRI_LONG] for f in CLIP_FORMATS},
    "numbers": {
        "raw": [TRI_HUGE, TRI_INF],
        "tin": [TRI_HUGE, TRI_INF, ((INF, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)),
                ((NAN, 1.0, 1.0), (1.0, 2.0, 2.0), (2.0, 3.0, 3.0))],
        "rad": [TRI_HUGE, TRI_INF, ((INF, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0))],
    },
}
CLIP_NORMAL_LINES = {("truncated", 0): TIN_A_NORMAL, ("numbers", 1): TIN_NORMAL}

# ------------------------------------------------------ number formatting

def lf(v):
    """printf "%lf" (the inputs' NaNs are all positive: C prints "nan")."""
    return "%f" % v


def g(v):
    return "%g" % v


def e12_7(v):
    return "%12.7e" % v


# What the glTF reader says of the glTF files that it does not read.
GLTF_FAILURES = {
    "empty.glb": "the file is shorter than the 12-byte glb header",
    "cut.glb": "the file ends before the %d bytes its header gives (it holds %d)"
               % (len(_FILES["one.glb"]), len(_FILES["one.glb"]) - 6),
    "magic.glb": "the file does not begin with the glb magic \"glTF\"",
    "version.glb": "glb version 1 is not read (only version 2)",
    "chunks.glb": "the first chunk is not the JSON chunk",
    "index.glb": "accessor 1 holds an index beyond its primitive's 3 vertices",
    "count.glb": "accessor 1 reaches beyond its buffer view",
    "outside.gltf": "the buffer URI ../one.bin leaves the glTF file's folder (only files beside it are read)",
    "absolute.gltf": "the buffer URI /etc/passwd leaves the glTF file's folder (only files beside it are read)",
    "scheme.gltf": "the buffer URI https://example.com/one.bin is not a relative path "
                   "(only files beside the glTF file are read)",
    "not-gltf.gltf": "the JSON is no glTF asset (it has no \"asset\" with a \"version\")",
}
GLTF_STDIN_FILE = ("the buffer URI one.bin names a file, but standard input has no folder "
                   "(only data URIs are read there)")


def gltf_failure(name, message):
    return Failure("ERROR (read_gltf): %s\nQuitting." % message)


# ---------------------------------------------------------- reader output

def reader_lines(name, mesh):
    """What read_input prints for a file that reads as `mesh`."""
    fmt = name[-3:]
    tris = len(mesh.tris)
    build = "." * (tris // 5000 + mesh.extra_dots)
    left_out = "Left out %d triangles whose corners are not finite\n" % mesh.left_out if mesh.left_out else ""
    if fmt in ("raw", "tin", "stl"):
        return "Prescanning %s%s\nOpening file %s...%s%d tris\n%s" % (
            name, "." * -(-mesh.prescanned // 5000), name, build, tris, left_out)
    if fmt == "obj":
        return "Prescanning %s%s\nOpening file %s...%s%d tris\n" % (
            name, "." * -(-mesh.vertices // 5000), name, build, tris)
    return "Opening file %s...%s%d tris\n%s" % (name, build, tris, left_out)


def failure_text(name, failure):
    head = "Opening file %s..." % name
    if name.endswith("obj"):
        head = "Prescanning %s%s\n" % (name, "." * -(-failure.vertices // 5000)) + head
    if name.endswith("stl"):
        head = "Prescanning %s%s\n" % (name, "." * -(-failure.vertices // 5000))
    return head + failure.message


# ---------------------------------------------------------- writer output

def raw_frame(count):
    return "Writing triangles to stdout%s\nWrote RAW ASCII information, %d triangles\n" % (
        "." * (count // 5000), count)


def raw_lines(tris):
    """write_raw of a list read from `tris`: the list runs in reverse file order."""
    return "".join(" ".join(lf(c) for p in t for c in p) + " \n" for t in reversed(tris))


def tin_lines(tris, normals):
    out = []
    for i in reversed(range(len(tris))):
        if i in normals:
            out.append("n" + "".join(" " + lf(c) for p in normals[i] for c in p) + "\n")
        out.append("t" + "".join(" " + lf(c) for p in tris[i] for c in p) + "\n")
    return "".join(out)


def obj_text(tris, argv):
    """write_obj of a list whose nodes are all distinct or, where equal, the
    same node (only finite positions merge, and the fixtures repeat none)."""
    out = ["# Triangle mesh written from tarvokit\n#" + "".join(" " + a for a in argv) + "\n\no tri_mesh\n"]
    for k, t in enumerate(reversed(tris)):
        for p in t:
            out.append("v %s %s %s\n" % tuple(e12_7(c) for c in p))
        out.append("f %d %d %d\n" % (3 * k + 1, 3 * k + 2, 3 * k + 3))
    return "".join(out)


def scene_polygons(tris):
    return "".join("default polygon p%d\n0 0 9%s\n" % (n, "".join(" " + g(c) for p in t for c in p))
                   for n, t in enumerate(reversed(tris)))


def f32(v):
    """v rounded to float, as the C conversion gives it (beyond the float
    range: an infinity)."""
    try:
        return struct.pack("<f", v)
    except OverflowError:
        return struct.pack("<f", math.copysign(INF, v))


def stl_normal(t):
    """The unit normal of a triangle's corner order, or 0 0 0 when its cross
    product has no length that is a finite number."""
    p, q, r = t
    a = (q[0] - p[0], q[1] - p[1], q[2] - p[2])
    b = (r[0] - p[0], r[1] - p[1], r[2] - p[2])
    c = (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
    length = sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2])
    if not (length > 0) or length == INF:
        return (0.0, 0.0, 0.0)
    return tuple(x / length for x in c)


def stl_bytes(tris):
    """write_stl of a list read from `tris`."""
    out = b"Binary STL written by tarvokit".ljust(80, b" ") + struct.pack("<I", len(tris))
    for t in reversed(tris):
        out += b"".join(f32(c) for c in stl_normal(t)) + b"".join(f32(c) for p in t for c in p) + b"\0\0"
    return out


def ply_bytes(tris, argv, normals=None):
    """write_ply of a list read from `tris`, whose nodes are all distinct (as
    obj_text); `normals` as in Mesh."""
    normals = normals or {}
    head = ("ply\nformat binary_little_endian 1.0\ncomment Triangle mesh written from tarvokit\ncomment"
            + "".join(" " + a for a in argv) + "\nelement vertex %d\n" % (3 * len(tris))
            + "property double x\nproperty double y\nproperty double z\n"
            + ("property float nx\nproperty float ny\nproperty float nz\n" if normals else "")
            + "element face %d\nproperty list uchar int vertex_indices\nend_header\n" % len(tris))
    out = head.encode()
    for i in reversed(range(len(tris))):
        for k, p in enumerate(tris[i]):
            out += struct.pack("<3d", *p)
            if normals:
                out += b"".join(f32(c) for c in normals.get(i, ((0.0, 0.0, 0.0),) * 3)[k])
    for n in range(len(tris)):
        out += struct.pack("<B3i", 3, 3 * n, 3 * n + 1, 3 * n + 2)
    return out


def pov_text(tris):
    return "mesh {\n" + "".join(
        "triangle {" + "".join(" <%s, %s, %s>" % tuple(g(c) for c in p) for p in t) + "}\n"
        for t in reversed(tris)) + "}\n"


def rib_text(tris):
    return "".join("Polygon \"P\" [" + "".join(" %s %s %s" % tuple(g(c) for c in p) for p in reversed(t))
                   + " ]\n" for t in reversed(tris))


# ------------------------------------------------------------- geometry

def sqrt(v):
    return math.sqrt(v) if v >= 0 else (v if v != v else NAN)


def _length(a, b):
    d = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
    return sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])


def find_area(t):
    """Heron's formula, unclamped, in the order of its terms."""
    p, q, r = t
    pq, qr, pr = _length(p, q), _length(q, r), _length(p, r)
    h = (pq + qr + pr) * 0.5
    return sqrt(h * (h - pq) * (h - qr) * (h - pr))


def find_center(t):
    return tuple((t[0][k] + t[1][k] + t[2][k]) / 3 for k in range(3))


class Rand:
    """The suite's random source: the C standard's example generator."""

    def __init__(self):
        self.state = 1

    def draw(self):
        self.state = (self.state * 1103515245 + 12345) % (1 << 32)
        return (self.state // 65536) % 32768


def spheres(tris, size=1.0):
    """tarvoglyph with default density: the spheres of a list read from
    `tris`, and how many.  A triangle whose area is not a number gets no
    marker and draws nothing."""
    rnd = Rand()
    out = []
    for t in reversed(tris):
        area = find_area(t)
        if area != area:
            continue
        if 1.0 > (rnd.draw() + 1) / 32767:
            c = find_center(t)
            radius = 0.5 * (sqrt(area) * size)
            out.append("def sphere s%d\n0 0 4 %s %s %s %s\n" % (len(out), g(c[0]), g(c[1]), g(c[2]), g(radius)))
    return "".join(out), len(out)


# -------------------------------------------------- whole-run expectations

DONE = "Done.\n"
CONNECTIVITY = "Setting up node connectivity data...\n"
BASINS = "Filling basins" + "." * 100 + "\n"
METHOD_3 = "Method 3, depth = 0\nComputing normal vectors.\nComputing normal vectors.\n"
WRITE_ERROR = "Error writing to standard output\n"


def needs_value(word):
    return "Option %s needs a value\n" % word


def clip_tail(name, read, written):
    return "Opening file %s, trimming%s\nRead %d triangles, wrote %d\n" % (
        name, "." * (read // 5000), read, written)


def clip_lines(tris):
    return "".join(" ".join(g(c) for p in t for c in p) + "\n" for t in tris)


# ------------------------------------------------------ output properties

NUMBER = r"-?(?:\d+\.\d{6}|inf|nan)"
RAW_LINE = re.compile(r"(?:%s ){9}\n" % NUMBER)


def raw_output(count):
    """Standard output of write_raw with `count` triangles of any values."""
    def check(out):
        lines = out.decode("latin-1").splitlines(keepends=True)
        if len(lines) != count:
            return "%d lines of RAW output, expected %d" % (len(lines), count)
        for line in lines:
            if not RAW_LINE.fullmatch(line):
                return "not a RAW line: %r" % line[:120]
        return None
    return check


def pgm_output(width, height, all_zero=False):
    """A plain PGM picture of the given size, 8-bit."""
    def check(out):
        words = out.split()
        if words[:4] != [b"P2", str(width).encode(), str(height).encode(), b"255"]:
            return "PGM header %r, expected P2 %d %d 255" % (words[:4], width, height)
        pixels = words[4:]
        if len(pixels) != width * height:
            return "%d pixels, expected %d" % (len(pixels), width * height)
        if not all(p.isdigit() and int(p) <= 255 for p in pixels):
            return "a pixel outside 0 .. 255"
        if all_zero and any(p != b"0" for p in pixels):
            return "a pixel that is not 0"
        return None
    return check


NOTHING_TO_IMAGE = "Nothing to image: the mesh has no extent\n"


def image_frame(points, resolution=512, border=0.1):
    """tarvoimage's framing along the default view (0, -1, 0), whose axes are
    h = (-1, 0, 0) and v = (0, 0, 1): the size and origin lines, or None when
    the frame leaves nothing to image."""
    hmin = vmin = 9.9e9
    hmax = vmax = -9.9e9
    for x, y, z in points:
        h = -1.0 * x + 0.0 * y + 0.0 * z
        v = 0.0 * x + 0.0 * y + 1.0 * z
        if h < hmin:
            hmin = h
        if h > hmax:
            hmax = h
        if v < vmin:
            vmin = v
        if v > vmax:
            vmax = v
    wh, wv = hmax - hmin, vmax - vmin
    h_long = (1 + border) * wh > (1 + border) * wv
    long_w, short_w = (wh, wv) if h_long else (wv, wh)
    pixel = (1 + border) * long_w / resolution
    if not pixel > 0:
        return None
    pixels = (short_w + border * long_w) / pixel
    if not pixels >= 1:
        return None
    short = int(pixels)
    width, height = (resolution, short) if h_long else (short, resolution)
    margin = border * long_w / 2
    lines = "Final image to be %d x %d\n  new x,ymin %s %s, dd %s\n" % (
        width, height, g(hmin - margin), g(vmin - margin), g(pixel))
    return width, height, lines


def image_run(mesh_lines, tris):
    """tarvoimage with default options on a mesh read from `tris`: status,
    standard error (the peak value is the one number not worked out here),
    standard output."""
    points = [p for t in tris for p in t]
    bounds = "Determining bounds" + ("." if points else "") + "\n"
    frame = image_frame(points)
    if frame is None:
        return 1, mesh_lines + bounds + NOTHING_TO_IMAGE, b""
    width, height, lines = frame
    sampled = "." if any(find_area(t) == find_area(t) for t in tris) else ""
    err = re.compile(re.escape(mesh_lines + bounds + lines + "Using 1 layers\nWriting data to image plane"
                               + sampled + "\n") + r"Writing PGM image, maxval is \S+\n" + re.escape(DONE))
    return 0, err, pgm_output(width, height)
