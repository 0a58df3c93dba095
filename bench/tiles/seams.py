#!/usr/bin/env python3
"""What a pass run on each tile apart does to the seams, measured.

  seams.py DIR -- [tarvofractal options] [--then PROGRAM WORDS...]

DIR is a work folder made by `tarvotiles -prepare` (its cut tiles and
seeds).  Every tile is refined with the given tarvofractal options (not
checked: this is where the refused ones are tried) and, after --then, run
through a second program (tarvorelax, tarvoweather) on its own.  Reported:
the joined mesh's open edges that do not lie on the terrain's bounding box,
the seam nodes with no node of the same bits in another tile, and, for a
second program, how far apart it moved the two copies of each seam node
(paired through their positions before it ran: the programs keep the
triangles and their corners, in reverse order).
"""
import collections
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "tiles"))
from tile_mesh import edge_uses, raw_triangles as triangles  # noqa: E402


def run(cmd):
    return subprocess.run(cmd, capture_output=True, check=True).stdout.decode()


def main():
    args = sys.argv[1:]
    work = args[0]
    rest = args[args.index("--") + 1:]
    then = []
    if "--then" in rest:
        then = rest[rest.index("--then") + 1:]
        rest = rest[:rest.index("--then")]
    seeds = open(os.path.join(work, "seeds")).read().split()
    start = []
    for k in range(len(seeds)):
        start += triangles(open(os.path.join(work, "cut", "%d.raw" % k)).read())
    xs = [float(p[0]) for t in start for p in t]
    ys = [float(p[1]) for t in start for p in t]
    box = (min(xs), max(xs), min(ys), max(ys))
    before, after = [], []
    for k, seed in enumerate(seeds):
        refined = run(["tarvofractal", os.path.join(work, "cut", "%d.raw" % k)] + rest
                      + ["-seed", seed])
        before.append(triangles(refined))
        if then:
            path = os.path.join(work, "refined%d.raw" % k)
            open(path, "w").write(refined)
            after.append(triangles(run([then[0], path] + then[1:])))
            os.remove(path)
        else:
            after.append(before[-1])

    def on_box(a, b):
        fa, fb = [float(v) for v in a], [float(v) for v in b]
        return ((fa[0] == fb[0] and fa[0] in box[:2]) or (fa[1] == fb[1] and fa[1] in box[2:]))

    joined = [t for tile in after for t in tile]
    inner = [e for e, n in edge_uses(joined).items() if n == 1 and not on_box(*e)]
    # Seam nodes: open-edge nodes of a tile, before the second program, that
    # are not on the bounding box.
    copies = collections.defaultdict(list)
    unmatched = 0
    for k, tile in enumerate(before):
        ends = {p for e, n in edge_uses(tile).items() if n == 1 and not on_box(*e) for p in e}
        moved = {}
        for t, u in zip(tile, reversed(after[k]) if then else after[k]):
            for p, q in zip(t, u):
                moved[p] = q
        for p in ends:
            copies[p].append(moved[p])
    gaps = []
    for p, qs in copies.items():
        if len(qs) < 2:
            unmatched += 1
            continue
        for q in qs[1:]:
            gaps.append(math.dist([float(v) for v in qs[0]], [float(v) for v in q]))
    apart = sum(1 for g in gaps if g > 0)
    print("%d triangles; %d open edges inside the terrain; %d seam nodes without a twin;"
          " %d of %d seam node pairs apart, largest gap %.3g, mean %.3g"
          % (len(joined), len(inner), unmatched, apart, len(gaps),
             max(gaps) if gaps else 0.0, sum(gaps) / len(gaps) if gaps else 0.0))


main()
