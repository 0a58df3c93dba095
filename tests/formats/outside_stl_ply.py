#!/usr/bin/python3
"""Outside programs judge our STL and PLY files, and we read theirs.

    outside_stl_ply.py BIN_DIR JUDGE

JUDGE is one of:
  admesh      admesh checks the stone `tarvofractal examples/icosahedron.raw
              -d 4 -ostl`: one part, no disconnected or backwards edges,
              nothing reversed, fixed, added or removed, a positive volume
  slicer      PrusaSlicer slices the stone to G-code
  blender     Blender imports our STL and PLY (with and without normals)
              with the vertex and face counts our files hold
  readers     assimp and meshio read our STL and PLY: the same counts, and
              meshio the same triangles
  fixtures    our readers read Blender's exports of its test head with the
              counts Blender reports (fixtures/blender/counts.txt; from PLY,
              whose seams repeat vertices, the nodes of the STL)
  testmodels  our readers read the STL and PLY files of assimp-testmodels
              with the counts assimp reports
  seams       Blender exports a UV sphere and its test head (subdivided) as
              PLY, whose seams repeat vertices, and as STL; each, refined by
              `tarvofractal -d 1 -ostl`, has as many disconnected facets in
              admesh from PLY as from STL (none for the closed sphere)
Each judge whose program (or files) is missing skips with status 77.
"""

import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
MODELS = "/usr/share/assimp/models"


class Judged(Exception):
    pass


def fail(message):
    raise Judged(message)


def run(args, cwd, stdout=None, timeout=120):
    with open(os.path.join(cwd, stdout), "wb") if stdout else open(os.devnull, "wb") as out:
        r = subprocess.run(args, cwd=cwd, stdout=out, stderr=subprocess.PIPE, timeout=timeout)
    if r.returncode != 0:
        fail("%s: status %d\n%s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[-2000:]))
    return r.stderr.decode(errors="replace")


# ------------------------------------------------------------ our meshes

def our_counts(bin_dir, path, work):
    """Triangles and distinct nodes of a file as our reader reads it: the
    vertex and face lines of its OBJ output."""
    name = "counted" + os.path.splitext(path)[1]
    shutil.copyfile(path, os.path.join(work, name))
    run([os.path.join(bin_dir, "tarvorecode"), name, "-oobj"], work, "counted.obj")
    with open(os.path.join(work, "counted.obj")) as f:
        lines = f.read().splitlines()
    return sum(1 for l in lines if l.startswith("f ")), sum(1 for l in lines if l.startswith("v "))


def ply_vertex_count(path):
    with open(path, "rb") as f:
        header = f.read(4096).split(b"end_header")[0].decode("latin-1")
    return int(re.search(r"^element vertex (\d+)$", header, re.M).group(1))


def make_meshes(bin_dir, work):
    """The stone as RAW, STL and PLY, the stone with smooth normals as PLY,
    and a cube whose normals are split at its edges as PLY; for each of the
    STL and PLY files its triangles and vertices (STL: distinct corners)."""
    ico = os.path.join(TOP, "examples", "icosahedron.raw")
    shutil.copyfile(ico, os.path.join(work, "icosahedron.raw"))
    fractal = os.path.join(bin_dir, "tarvofractal")
    relax = os.path.join(bin_dir, "tarvorelax")
    run([fractal, "icosahedron.raw", "-d", "4"], work, "stone.raw")
    run([fractal, "icosahedron.raw", "-d", "4", "-ostl"], work, "stone.stl")
    run([fractal, "icosahedron.raw", "-d", "4", "-oply"], work, "stone.ply")
    run([relax, "stone.stl", "-n", "-oply"], work, "smooth.ply")
    with open(os.path.join(work, "cube.raw"), "w") as f:
        f.write(cube_raw())
    run([relax, "cube.raw", "-a", "30", "-oply"], work, "cube.ply")
    meshes = {"stone.stl": (5120, 2562), "stone.ply": (5120, 2562), "smooth.ply": (5120, 2562),
              "cube.ply": (12, 24)}  # the cube: three normals at each corner
    for name, (tris, vertices) in meshes.items():
        if name.endswith(".ply") and ply_vertex_count(os.path.join(work, name)) != vertices:
            fail("%s has %d vertices, expected %d" % (name, ply_vertex_count(os.path.join(work, name)), vertices))
    return meshes


def cube_raw():
    corners = [(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    lines = []
    for a, b, c, d in quads:
        for t in ((a, b, c), (a, c, d)):
            lines.append(" ".join("%d %d %d" % corners[i] for i in t))
    return "\n".join(lines) + "\n"


def raw_triangles(path):
    with open(path) as f:
        return [tuple(float(x) for x in line.split()) for line in f]


# ---------------------------------------------------------------- judges

def judge_admesh(bin_dir, work):
    if not shutil.which("admesh"):
        return SKIP
    make_meshes(bin_dir, work)
    r = subprocess.run(["admesh", "stone.stl"], cwd=work, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        fail("admesh: status %d\n%s" % (r.returncode, r.stdout + r.stderr))
    out = r.stdout
    print(out[out.find("====="):])

    def number(label):
        m = re.search(r"^%s\s*:\s*(-?[\d.]+)" % re.escape(label), out, re.M)
        if not m:
            fail("admesh printed no %r" % label)
        return float(m.group(1))

    for label in ("Facets with 1 disconnected edge", "Facets with 2 disconnected edges",
                  "Facets with 3 disconnected edges", "Total disconnected facets", "Degenerate facets",
                  "Edges fixed", "Facets removed", "Facets added", "Facets reversed", "Backwards edges",
                  "Normals fixed"):
        if number(label) != 0:
            fail("admesh: %s is %g" % (label, number(label)))
    if number("Number of parts") != 1:
        fail("admesh finds %g parts" % number("Number of parts"))
    if not number("Number of facets") == 5120:
        fail("admesh finds %g facets" % number("Number of facets"))
    volume = float(re.search(r"Volume\s*:\s*(-?[\d.]+)", out).group(1))
    if not volume > 0:
        fail("admesh: the volume is %g" % volume)
    return 0


def judge_slicer(bin_dir, work):
    if not shutil.which("prusa-slicer"):
        return SKIP
    make_meshes(bin_dir, work)
    r = subprocess.run(["prusa-slicer", "--export-gcode", "--scale", "20", "--center", "100,100", "--output",
                        "stone.gcode", "stone.stl"], cwd=work, capture_output=True, text=True, timeout=300,
                       stdin=subprocess.DEVNULL)
    print(r.stdout[-500:])
    if r.returncode != 0 or "Slicing result exported" not in r.stdout:
        fail("prusa-slicer: status %d\n%s" % (r.returncode, (r.stdout + r.stderr)[-2000:]))
    with open(os.path.join(work, "stone.gcode")) as f:
        moves = sum(1 for line in f if line.startswith("G1 ") and " E" in line)
    print("%d extruding moves" % moves)
    if moves < 1000:
        fail("the G-code has only %d extruding moves" % moves)
    return 0


BLENDER_COUNT = r'''
import sys
import bpy
for path in sys.argv[sys.argv.index("--") + 1:]:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    if path.lower().endswith(".stl"):
        bpy.ops.import_mesh.stl(filepath=path)
    else:
        bpy.ops.import_mesh.ply(filepath=path)
    for o in bpy.context.scene.objects:
        if o.type == "MESH":
            d = o.data
            print("COUNT %s %d %d %d" % (path, len(d.vertices), len(d.polygons),
                                         sum(len(p.vertices) - 2 for p in d.polygons)))
'''


def blender_counts(paths, work):
    """The vertices, polygons and triangles Blender imports from each file."""
    script = os.path.join(work, "count.py")
    with open(script, "w") as f:
        f.write(BLENDER_COUNT)
    r = subprocess.run(["blender", "-b", "--factory-startup", "--python", script, "--"] + paths, cwd=work,
                       capture_output=True, text=True, timeout=300, stdin=subprocess.DEVNULL)
    counts = {}
    for line in r.stdout.splitlines():
        if line.startswith("COUNT "):
            path, v, p, t = line[6:].rsplit(" ", 3)
            counts[path] = (int(v), int(p), int(t))
    missing = [p for p in paths if p not in counts]
    if missing:
        fail("Blender imported nothing from %s\n%s" % (missing, (r.stdout + r.stderr)[-2000:]))
    return counts


def judge_blender(bin_dir, work):
    if not shutil.which("blender"):
        return SKIP
    meshes = make_meshes(bin_dir, work)
    paths = [os.path.join(work, n) for n in meshes]
    counts = blender_counts(paths, work)
    for name, (tris, vertices) in meshes.items():
        v, p, t = counts[os.path.join(work, name)]
        print("Blender imports %s: %d vertices, %d faces" % (name, v, p))
        if (v, p, t) != (vertices, tris, tris):
            fail("Blender imports %s as %d vertices, %d faces; expected %d and %d" % (name, v, p, vertices, tris))
    return 0


def assimp_counts(path, raw=False):
    r = subprocess.run(["assimp", "info", path] + (["-r"] if raw else []), capture_output=True, text=True,
                       timeout=120)
    if r.returncode != 0:
        return None
    v = re.search(r"^Vertices:\s+(\d+)", r.stdout, re.M)
    f = re.search(r"^Faces:\s+(\d+)", r.stdout, re.M)
    return int(v.group(1)), int(f.group(1))


def judge_readers(bin_dir, work):
    have_assimp = shutil.which("assimp") is not None
    try:
        import meshio
    except ImportError:
        meshio = None
    if not have_assimp and not meshio:
        return SKIP
    meshes = make_meshes(bin_dir, work)
    stone = raw_triangles(os.path.join(work, "stone.raw"))  # in the order of the STL and PLY files
    for name, (tris, vertices) in meshes.items():
        path = os.path.join(work, name)
        if have_assimp:
            # assimp keeps one vertex per facet corner of an STL file, since
            # each facet has a normal of its own
            want = (3 * tris if name.endswith(".stl") else vertices, tris)
            got = assimp_counts(path, raw=True)
            print("assimp reads %s: %s vertices and faces" % (name, got))
            if got != want:
                fail("assimp reads %s as %s vertices and faces, expected %s" % (name, got, want))
        if meshio:
            m = meshio.read(path)
            cells = [c.data for c in m.cells if c.type == "triangle"]
            faces = sum(len(c) for c in cells)
            print("meshio reads %s: %d points, %d triangles" % (name, len(m.points), faces))
            if (len(m.points), faces) != (vertices, tris):
                fail("meshio reads %s as %d points and %d triangles" % (name, len(m.points), faces))
            if name.startswith("stone"):
                got = [tuple(float(c) for i in f for c in m.points[i]) for block in cells for f in block]
                # STL holds float32, PLY the doubles of our nodes, RAW six decimals
                tolerance = 7e-7 if name.endswith(".stl") else 5.1e-7
                if len(got) != len(stone) or any(abs(a - b) > tolerance for s, g in zip(stone, got)
                                                   for a, b in zip(s, g)):
                    fail("meshio finds other triangles in %s" % name)
            if name in ("smooth.ply", "cube.ply"):
                n = [m.point_data.get(k) for k in ("nx", "ny", "nz")]
                if any(x is None for x in n):
                    fail("meshio finds no normals in %s" % name)
                if any(abs(math.sqrt(a * a + b * b + c * c) - 1) > 1e-6 for a, b, c in zip(*n)):
                    fail("meshio finds normals in %s that are not of unit length" % name)
    return 0


def judge_fixtures(bin_dir, work):
    folder = os.path.join(HERE, "fixtures", "blender")
    with open(os.path.join(folder, "counts.txt")) as f:
        rows = [line.split() for line in f if not line.startswith("#")]
    vertex_counts = {name: int(vertices) for name, vertices, _, _ in rows}
    for name, vertices, polygons, triangles in rows:
        got = our_counts(bin_dir, os.path.join(folder, name), work)
        print("%s: Blender %s vertices, %s polygons (%s triangles); we read %d triangles, %d nodes"
              % (name, vertices, polygons, triangles, got[0], got[1]))
        # Blender's PLY repeats a vertex on each side of a UV seam; we merge
        # them, into the nodes of the same head as STL
        nodes = vertex_counts[name[:-4] + ".stl"] if name.endswith(".ply") else int(vertices)
        if got != (int(triangles), nodes):
            fail("we read %s as %d triangles and %d nodes, expected %d nodes" % (name, got[0], got[1], nodes))
    return 0


def stl_corners(path):
    """The corner positions of an STL file, in file order, read here."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack("<I", data[80:84])[0] if len(data) >= 84 else -1
    if len(data) == 84 + 50 * count:
        return [struct.unpack("<3f", data[96 + 50 * i + 12 * k:108 + 50 * i + 12 * k])
                for i in range(count) for k in range(3)]
    words = data.decode("latin-1").split()
    return [tuple(float(words[i + k]) for k in (1, 2, 3)) for i, w in enumerate(words) if w == "vertex"]


def merged_nodes(corners, tolerance=0.00001, bins=10000):
    """How many nodes corners merge into: each joins the newest node of its
    x bin that lies within the tolerance on every axis, or makes a node."""
    low = min(c[0] for c in corners)
    high = max(c[0] for c in corners)
    width = (high - low) / (bins - 1)
    origin = low - width * 0.5
    chains = {}
    count = 0
    for c in corners:
        k = 0 if width == 0 else (c[0] - origin) / width
        k = 0 if not k >= 0 else bins - 1 if k >= bins - 1 else int(k)
        chain = chains.setdefault(k, [])
        if not any(all(abs(a - b) < tolerance for a, b in zip(n, c)) for n in reversed(chain)):
            chain.append(c)
            count += 1
    return count


def judge_testmodels(bin_dir, work):
    if not shutil.which("assimp") or not os.path.isdir(MODELS):
        return SKIP
    found = 0
    for folder in ("STL", "PLY"):
        for name in sorted(os.listdir(os.path.join(MODELS, folder))):
            ext = os.path.splitext(name)[1].lower()
            if ext not in (".stl", ".ply"):
                continue
            found += 1
            path = os.path.join(MODELS, folder, name)
            # (our readers go by the lower-case end of the name: 3DSMaxExport.STL is read as .stl)
            # vertices as the file holds them, faces as assimp triangulates them
            theirs = assimp_counts(path, raw=True)
            triangulated = assimp_counts(path)
            if theirs and triangulated:
                theirs = (theirs[0], triangulated[1])
            copy = os.path.join(work, "model" + ext)
            shutil.copyfile(path, copy)
            r = subprocess.run([os.path.join(bin_dir, "tarvorecode"), "model" + ext, "-oobj"], cwd=work,
                               capture_output=True, text=True)
            if theirs is None or theirs[1] == 0:
                # assimp reads no faces from the PLY point clouds (and then
                # refuses them as meshes): we stop at the missing face element
                print("%s: assimp reads %s; we: %s" % (name, "no faces" if theirs else "nothing",
                                                       " ".join(r.stderr.splitlines()[-2:])))
                if ext == ".ply" and (r.returncode != 1 or "ERROR (read_ply)" not in r.stderr):
                    fail("%s: no faces, but we read it: %s" % (name, r.stderr))
                continue
            if r.returncode != 0:
                fail("%s: we cannot read it: %s" % (name, r.stderr))
            lines = r.stdout.splitlines()
            ours = (sum(1 for l in lines if l.startswith("v ")), sum(1 for l in lines if l.startswith("f ")))
            print("%s: assimp %d vertices, %d faces; we %d nodes, %d triangles" % (name, theirs[0], theirs[1],
                                                                                  ours[0], ours[1]))
            if ours[1] != theirs[1]:
                fail("%s: %d triangles, assimp reports %d faces" % (name, ours[1], theirs[1]))
            if ext == ".ply":
                # a PLY vertex is one node; the OBJ output names the nodes
                # that faces use, assimp every vertex of the file
                if ours[0] > theirs[0]:
                    fail("%s: more nodes than the file has vertices" % name)
            else:
                # assimp keeps three vertices per facet; we merge the corners
                # that lie within the tolerance, as RAW corners are merged
                corners = stl_corners(path)
                print("    %d distinct corners, %d after merging" % (len(set(corners)), merged_nodes(corners)))
                if ours[0] != merged_nodes(corners):
                    fail("%s: %d nodes for %d merged corners" % (name, ours[0], merged_nodes(corners)))
    return 0 if found else SKIP


BLENDER_SEAMS = r'''
import sys
import bpy
folder = sys.argv[sys.argv.index("--") + 1]
for name in ("sphere", "head"):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    if name == "sphere":
        bpy.ops.mesh.primitive_uv_sphere_add()
    else:
        bpy.ops.mesh.primitive_monkey_add()
        bpy.context.active_object.modifiers.new("subdivision", "SUBSURF")
        bpy.ops.object.modifier_apply(modifier="subdivision")
    bpy.ops.export_mesh.ply(filepath="%s/%s.ply" % (folder, name))
    bpy.ops.export_mesh.stl(filepath="%s/%s.stl" % (folder, name))
'''


def admesh_disconnected(path, work):
    r = subprocess.run(["admesh", path], cwd=work, capture_output=True, text=True, timeout=60)
    m = re.search(r"^Total disconnected facets\s*:\s*(\d+)", r.stdout, re.M)
    if r.returncode != 0 or not m:
        fail("admesh %s: status %d\n%s" % (path, r.returncode, (r.stdout + r.stderr)[-2000:]))
    return int(m.group(1))


def judge_seams(bin_dir, work):
    if not shutil.which("blender") or not shutil.which("admesh"):
        return SKIP
    script = os.path.join(work, "seams.py")
    with open(script, "w") as f:
        f.write(BLENDER_SEAMS)
    r = subprocess.run(["blender", "-b", "--factory-startup", "--python", script, "--", work], cwd=work,
                       capture_output=True, text=True, timeout=300, stdin=subprocess.DEVNULL)
    for name in ("sphere", "head"):
        for ext in ("ply", "stl"):
            if not os.path.exists(os.path.join(work, "%s.%s" % (name, ext))):
                fail("Blender wrote no %s.%s\n%s" % (name, ext, (r.stdout + r.stderr)[-2000:]))
    for name in ("sphere", "head"):
        open_facets = {}
        for ext in ("ply", "stl"):
            run([os.path.join(bin_dir, "tarvofractal"), "%s.%s" % (name, ext), "-d", "1", "-ostl"], work,
                "%s-from-%s.stl" % (name, ext))
            open_facets[ext] = admesh_disconnected("%s-from-%s.stl" % (name, ext), work)
        print("%s refined: admesh finds %d disconnected facets from PLY, %d from STL"
              % (name, open_facets["ply"], open_facets["stl"]))
        if open_facets["ply"] != open_facets["stl"] or (name == "sphere" and open_facets["ply"] != 0):
            fail("%s: the PLY's seams open (%d disconnected facets from PLY, %d from STL)"
                 % (name, open_facets["ply"], open_facets["stl"]))
    return 0


JUDGES = {"admesh": judge_admesh, "slicer": judge_slicer, "blender": judge_blender, "readers": judge_readers,
          "fixtures": judge_fixtures, "testmodels": judge_testmodels, "seams": judge_seams}


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    judge = JUDGES[sys.argv[2]]
    work = tempfile.mkdtemp(prefix="tarvo-stl-ply.")
    try:
        status = judge(bin_dir, work)
    except Judged as e:
        print("FAIL: %s" % e)
        status = 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if status == SKIP:
        print("skipped: the judge's program or files are not installed")
    return status


if __name__ == "__main__":
    sys.exit(main())
