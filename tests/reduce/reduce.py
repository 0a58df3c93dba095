#!/usr/bin/python3
"""Whole-program tests of tarvoreduce on meshes made by tarvofractal:
    reduce.py levels BIN_DIR EXAMPLES_DIR    counts reached, every node kept
                                             bit for bit, open borders kept
                                             (and freed by -f), each level of a
                                             chain made from the whole mesh
    reduce.py threads BIN_DIR EXAMPLES_DIR   the same bytes, messages and status
                                             for 1, 2, 3 and the default number
                                             of threads
    reduce.py validator BIN_DIR EXAMPLES_DIR the Khronos glTF validator finds no
                                             error and no warning in chains
    reduce.py blender BIN_DIR EXAMPLES_DIR   Blender imports every level of a
                                             chain, named <name>_LOD<i>, with its
                                             face count
The judges' modes exit 77 when their program is missing."""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gltf"))
import glb  # noqa: E402

SKIP = 77


class Run:
    def __init__(self, bindir, examples, work):
        self.bindir, self.work = bindir, work
        for f in ("icosahedron.raw", "valley.raw"):
            shutil.copy(os.path.join(examples, f), work)
        # A closed stone (81920 triangles: large enough that the levels are
        # made in pieces) and an open terrain.
        self.sh("tarvofractal icosahedron.raw -d 6 -b 0.1 -n 0.45 -ne 0.45 -seed 5 > stone.raw")
        self.sh("tarvofractal valley.raw -d 3 -seed 2 > terrain.raw")
        self.sh("tarvorecode stone.raw -oply > stone.ply")
        self.sh("tarvorecode terrain.raw -oply > terrain.ply")

    def sh(self, cmd, env=None):
        e = dict(os.environ if env is None else env)
        e["PATH"] = self.bindir + os.pathsep + e.get("PATH", "")
        r = subprocess.run(cmd, shell=True, cwd=self.work, env=e, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if r.returncode != 0:
            sys.exit("%s: status %d\n%s" % (cmd, r.returncode, r.stderr.decode(errors="replace")))
        return r

    def path(self, name):
        return os.path.join(self.work, name)


def read_ply(path):
    """Nodes (as raw 24-byte patterns of three doubles) and triangles of the
    binary PLY the programs write."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode().split("\n")
    nv = int([l for l in header if l.startswith("element vertex")][0].split()[2])
    nf = int([l for l in header if l.startswith("element face")][0].split()[2])
    doubles = sum(1 for l in header if l.startswith("property double"))
    floats = sum(1 for l in header if l.startswith("property float"))
    size = 8 * doubles + 4 * floats
    nodes = [data[end + i * size:end + i * size + 24] for i in range(nv)]
    at = end + nv * size
    tris = []
    for _ in range(nf):
        n = data[at]
        tris.append(struct.unpack_from("<%di" % n, data, at + 1))
        at += 1 + 4 * n
    return nodes, tris


def border_nodes(nodes, tris):
    count = {}
    for t in tris:
        for k in range(3):
            e = tuple(sorted((t[k], t[(k + 1) % 3])))
            count[e] = count.get(e, 0) + 1
    return {nodes[v] for e, c in count.items() if c == 1 for v in e}


def levels(run):
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
        print(("ok   " if ok else "FAIL ") + what)

    stone_nodes, stone_tris = read_ply(run.path("stone.ply"))
    n = len(stone_tris)
    # Counts: at most the count asked for, and no more than 1 % below it.
    for option, want in (("-t 20000", 20000), ("-t 777", 777), ("-r 0.25", n // 4), ("-r 0.0625", n // 16),
                         ("-r 0.015625", n // 64)):
        run.sh("tarvoreduce stone.ply %s -oply > out.ply" % option)
        nodes, tris = read_ply(run.path("out.ply"))
        check(0.99 * want <= len(tris) <= want, "stone %s: %d triangles for %d" % (option, len(tris), want))
        check(set(nodes) <= set(stone_nodes), "stone %s: every node is a node of the mesh, bit for bit" % option)
    # An error bound: fewer triangles for a larger bound.
    counts = []
    for e in ("0.0005", "0.002", "0.01"):
        run.sh("tarvoreduce stone.ply -e %s -oply > out.ply" % e)
        counts.append(len(read_ply(run.path("out.ply"))[1]))
    check(n > counts[0] > counts[1] > counts[2] > 0, "stone -e: counts %r fall as the bound grows" % counts)

    # Open borders: every border node of the terrain stays, bit for bit,
    # however far the terrain is reduced; -f lets them go.
    t_nodes, t_tris = read_ply(run.path("terrain.ply"))
    border = border_nodes(t_nodes, t_tris)
    for option in ("-r 0.25", "-t 300", "-t 1"):
        run.sh("tarvoreduce terrain.ply %s -oply > out.ply" % option)
        nodes, tris = read_ply(run.path("out.ply"))
        check(border <= set(nodes), "terrain %s: all %d border nodes kept (%d triangles)" % (option, len(border), len(tris)))
        check(border_nodes(nodes, tris) == border, "terrain %s: the border is the same border" % option)
    run.sh("tarvoreduce terrain.ply -t 300 -f -oply > out.ply")
    nodes, tris = read_ply(run.path("out.ply"))
    check(len(tris) <= 300 and not border <= set(nodes), "terrain -t 300 -f: borders freed (%d triangles)" % len(tris))

    # A chain: level i is what -t gives for its count, from the whole mesh.
    run.sh("tarvoreduce stone.ply -l 4 -oglb > chain.glb")
    chain = glb.read_glb(run.path("chain.glb"))
    j = chain.json
    names = [node["name"] for node in j["nodes"]]
    check(names == ["stone_LOD%d" % i for i in range(4)], "chain node names %r" % names)
    check(j["nodes"][0]["extensions"]["MSFT_lod"]["ids"] == [1, 2, 3], "MSFT_lod names levels 1 to 3")
    check(j["nodes"][0]["extras"]["MSFT_screencoverage"] == [0.5, 0.125, 0.03125, 0.0078125], "screen coverage hints")
    check(j["scenes"][0]["nodes"] == [0], "only level 0 is in the scene")
    for i in range(4):
        prim = j["meshes"][i]["primitives"][0]
        level = glb.Glb.__new__(glb.Glb)
        level.json, level.bin = j, chain.bin
        level.positions = level.accessor(prim["attributes"]["POSITION"])
        level.indices = level.accessor(prim["indices"])
        if i == 0:
            run.sh("tarvorecode stone.ply -oglb > single.glb")
            single = glb.read_glb(run.path("single.glb"))
            check(len(level.indices) // 3 == n, "level 0 is the whole mesh")
            check(sorted(level.triangles()) == sorted(single.triangles()), "level 0 holds the mesh's triangles")
        else:
            run.sh("tarvoreduce stone.ply -t %d -oglb > single.glb" % (n // 4 ** i))
            single = glb.read_glb(run.path("single.glb"))
            check(level.triangles() == single.triangles() and level.positions == single.positions,
                  "level %d (%d triangles) is the mesh reduced to %d" % (i, len(level.indices) // 3, n // 4 ** i))
    # Level 0 from -t: the further levels are quarters of it.
    r = run.sh("tarvoreduce stone.ply -t 10000 -l 3 -oglb > chain.glb")
    chain = glb.read_glb(run.path("chain.glb"))
    got = [chain.json["accessors"][m["primitives"][0]["indices"]]["count"] // 3 for m in chain.json["meshes"]]
    check(got[0] <= 10000 and got[1] <= 2500 and got[2] <= 625 and got[2] > 600, "-t 10000 -l 3: %r" % got)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


# The commands whose bytes must not depend on the number of threads.
THREAD_COMMANDS = [
    "tarvoreduce stone.ply -r 0.25 -oply",
    "tarvoreduce stone.raw -t 3000 -a 40 -otin",
    "tarvoreduce terrain.raw -e 0.001 -oobj",
    "tarvoreduce stone.ply -l 4 -n -oglb",
    "tarvoreduce terrain.ply -l 3 -f -ohtml",
    # eight pieces, joined pair by pair
    "tarvofractal icosahedron.raw -d 7 -seed 2 | tarvoreduce - -l 4 -oglb",
]


def threads(run):
    fail = 0
    for cmd in THREAD_COMMANDS:
        seen = {}
        for t in ("1", "2", "3", None):
            env = dict(os.environ)
            env.pop("TARVO_THREADS", None)
            if t:
                env["TARVO_THREADS"] = t
            r = run.sh(cmd, env)
            seen[t or "default"] = (r.stdout, r.stderr)
        same = len(set(seen.values())) == 1
        print("%s %s (%d bytes)" % ("ok  " if same else "FAIL", cmd, len(seen["1"][0])))
        fail |= not same
    return 1 if fail else 0


def validator(run):
    val = os.path.join(HERE, "..", "gltf", "validator")
    if shutil.which("node") is None or not os.path.isdir(os.path.join(val, "node_modules", "gltf-validator")):
        print("node or the glTF validator is missing (scripts/install-deps installs it)")
        return SKIP
    files = []
    for name, cmd in (("chain", "tarvoreduce stone.ply -l 4"), ("normals", "tarvoreduce stone.ply -r 0.1 -l 3 -a 30"),
                      ("one", "tarvoreduce terrain.raw -l 1"), ("empty", "touch empty.raw; tarvoreduce empty.raw -l 3")):
        run.sh("%s -oglb > %s.glb" % (cmd, name))
        files.append(run.path(name + ".glb"))
    r = subprocess.run(["node", os.path.join(val, "validate.js")] + files)
    return 1 if r.returncode else 0


BLENDER_SCRIPT = r'''
import numpy
numpy.bool = bool  # Blender 3.4's glTF importer and Debian's numpy
import bpy, json, sys
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=sys.argv[-1])
print("RESULT " + json.dumps({o.name: len(o.data.polygons) for o in bpy.context.scene.objects if o.type == "MESH"}))
'''


def blender(run):
    if shutil.which("blender") is None:
        print("blender is not installed")
        return SKIP
    r = run.sh("tarvoreduce stone.ply -l 4 -oglb > chain.glb")
    counts = [int(w) for w in r.stderr.decode().split("levels of detail: ")[1].split(" triangles")[0].split(", ")]
    with open(run.path("import.py"), "w") as f:
        f.write(BLENDER_SCRIPT)
    r = subprocess.run(["blender", "-b", "--python", run.path("import.py"), "--", run.path("chain.glb")],
                       capture_output=True, text=True)
    lines = [l for l in r.stdout.splitlines() if l.startswith("RESULT ")]
    if r.returncode != 0 or not lines:
        sys.exit("blender: status %d\n%s%s" % (r.returncode, r.stdout[-3000:], r.stderr[-3000:]))
    found = json.loads(lines[-1][len("RESULT "):])
    want = {"stone_LOD%d" % i: c for i, c in enumerate(counts)}
    print("Blender finds %r, the run wrote %r" % (found, want))
    return 0 if found == want else 1


def main():
    mode, bindir, examples = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    work = tempfile.mkdtemp()
    try:
        run = Run(bindir, examples, work)
        return {"levels": levels, "threads": threads, "validator": validator, "blender": blender}[mode](run)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
