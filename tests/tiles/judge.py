#!/usr/bin/env python3
"""Judge of tarvotiles: a terrain cut into tiles, each refined under GNU
parallel with its own seed, and joined.

  judge.py SCRIPT TERRAIN COLUMNS ROWS [--sphere] [--rough] [--reduce F] -- FRACTAL_OPTIONS...

--rough refines the terrain once first (-d 1 -ce -b 0.3, nodes off every
grid line), so that the cuts cross triangles everywhere instead of
following rows of nodes.  --reduce F has every tile reduced by the ratio
F (tarvotiles -r F, tarvoreduce keeping open borders), in the PLY check too.
Runs the script twice, with several jobs at once and with one, and checks:
the two joined meshes are the same bytes; the joined mesh's triangle count
is the sum of the tiles'; every edge (its two nodes by their exact
positions) is used by two triangles, except those of the terrain's outer
border, whose number is that of one run of tarvofractal on all the tiles'
cut pieces as one mesh; each tile's open-edge nodes that are not on the outer border are
nodes of another tile with the same bits (checked on the tiles refined
again as binary PLY, which keeps every bit of a double).  Without
--sphere, every open edge also lies on the terrain's bounding box.
"""
import os
import struct
import subprocess
import sys
import tempfile

from tile_mesh import edge_uses, raw_triangles


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def ply_triangles(data):
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode().splitlines()
    counts, props, current = {}, {}, None
    for line in header:
        w = line.split()
        if w[0] == "element":
            current = w[1]
            counts[current] = int(w[2])
            props[current] = []
        elif w[0] == "property" and w[1] != "list":
            props[current].append((w[2], w[1]))
    sizes = {"double": "d", "float": "f", "int": "i", "uchar": "B"}
    vfmt = "<" + "".join(sizes[t] for _, t in props["vertex"])
    vsize = struct.calcsize(vfmt)
    names = [n for n, _ in props["vertex"]]
    pos = end
    verts = []
    for _ in range(counts["vertex"]):
        v = struct.unpack_from(vfmt, data, pos)
        pos += vsize
        verts.append(tuple(struct.pack("<d", v[names.index(c)]) for c in "xyz"))
    tris = []
    for _ in range(counts["face"]):
        n = data[pos]
        idx = struct.unpack_from("<%di" % n, data, pos + 1)
        pos += 1 + 4 * n
        tris.append(tuple(verts[i] for i in idx))
    return tris


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, **kw)
    if r.returncode != 0:
        fail("%s: status %d\n%s" % (" ".join(cmd), r.returncode, r.stderr.decode()))
    return r.stdout


def main():
    args = sys.argv[1:]
    cut = args.index("--")
    script, terrain, columns, rows = args[:4]
    sphere = "--sphere" in args[4:cut]
    options = args[cut + 1:]
    flags = args[4:cut]
    reduce = flags[flags.index("--reduce") + 1] if "--reduce" in flags else None
    tiles = int(columns) * int(rows)
    with tempfile.TemporaryDirectory() as work:
        if "--rough" in args[4:cut]:
            rough = os.path.join(work, "rough.raw")
            with open(rough, "wb") as f:
                f.write(run(["tarvofractal", terrain, "-d", "1", "-ce", "-b", "0.3", "-n", "0.05",
                             "-seed", "3"]))
            terrain = rough
        joined = []
        for jobs in ("3", "1"):
            w = os.path.join(work, "j" + jobs)
            joined.append(run([script, "-j", jobs, "-w", w, "-seed", "5"]
                              + (["-r", reduce] if reduce else []) + [terrain, columns, rows]
                              + options))
        if joined[0] != joined[1]:
            fail("three jobs at once and one give different bytes")
        w = os.path.join(work, "j3")
        tile_tris = [raw_triangles(open(os.path.join(w, "out", "%d.raw" % k)).read())
                     for k in range(tiles)]
        tris = raw_triangles(joined[0].decode())
        if len(tris) != sum(len(t) for t in tile_tris):
            fail("joined %d triangles, tiles %d" % (len(tris), sum(len(t) for t in tile_tris)))
        uses = edge_uses(tris)
        if any(n > 2 for n in uses.values()):
            fail("an edge used by more than two triangles")
        open_edges = [e for e, n in uses.items() if n == 1]
        # The tiles' cut pieces as one mesh, refined in one piece: its open
        # edges are the outer border with the seams' ends on it.
        pieces = os.path.join(work, "pieces.raw")
        with open(pieces, "w") as f:
            for k in range(tiles):
                f.write(open(os.path.join(w, "cut", "%d.raw" % k)).read())
        whole = raw_triangles(run(["tarvofractal", pieces] + options).decode())
        whole_open = sum(1 for n in edge_uses(whole).values() if n == 1)
        if len(open_edges) != whole_open:
            fail("%d open edges, the whole terrain refined in one piece has %d"
                 % (len(open_edges), whole_open))
        border = {p for e in open_edges for p in e}
        if not sphere:
            start = raw_triangles(open(terrain).read())
            xs = [float(p[0]) for t in start for p in t]
            ys = [float(p[1]) for t in start for p in t]
            box = (min(xs), max(xs), min(ys), max(ys))
            for a, b in open_edges:
                on = [float(a[0]) == float(b[0]) and float(a[0]) in box[:2],
                      float(a[1]) == float(b[1]) and float(a[1]) in box[2:]]
                if not any(on):
                    fail("open edge inside the terrain: %s %s" % (a, b))
        # The same tiles again as binary PLY: seam nodes compared bit by bit.
        seeds = open(os.path.join(w, "seeds")).read().split()
        tile_nodes, seam_nodes = [], []
        for k in range(tiles):
            data = run(["tarvofractal", os.path.join(w, "cut", "%d.raw" % k)] + options
                       + ["-seed", seeds[k], "-oply"])
            if reduce:
                refined = os.path.join(work, "refined.ply")
                with open(refined, "wb") as f:
                    f.write(data)
                data = run(["tarvoreduce", refined, "-r", reduce, "-oply"])
            t = ply_triangles(data)
            if len(t) != len(tile_tris[k]):
                fail("tile %d: PLY and RAW triangle counts differ" % k)
            nodes = {p for tri in t for p in tri}
            text = {p for tri in tile_tris[k] for p in tri}
            tile_open = {p for e, n in edge_uses(t).items() if n == 1 for p in e}
            as_text = {tuple("%f" % struct.unpack("<d", c)[0] for c in p): p for p in tile_open}
            seam = {as_text[q] for q in as_text if q not in border}
            if any(q not in text for q in as_text):
                fail("tile %d: PLY and RAW nodes differ" % k)
            tile_nodes.append(nodes)
            seam_nodes.append(seam)
        count = 0
        for k in range(tiles):
            others = set().union(*(tile_nodes[j] for j in range(tiles) if j != k))
            missing = seam_nodes[k] - others
            if missing:
                fail("tile %d: %d seam nodes with no node of the same bits across the seam"
                     % (k, len(missing)))
            count += len(seam_nodes[k])
        if tiles > 1 and count == 0:
            fail("no seam nodes found")
        print("ok: %d triangles, %d open edges, %d seam nodes matched bit for bit"
              % (len(tris), len(open_edges), count))


main()
