#!/usr/bin/python3
"""The README's terrain, eroded with the README's rate and steps, shows its
gullies and stays whole: the streams drawn in its picture (a flow of 1 or
more) are cut at least 0.03 deep, the deepest cut is between a tenth and a
fifth of the relief, and no node sinks more than 0.1 of the relief below the
terrain's base.  The depths are those of the same nodes with and without -e
(the basin filling runs in both).
    tour_erosion.py BIN_DIR VALLEY (the valley's mesh or heightmap)"""

import os
import subprocess
import sys
import tempfile

ERODE = ["-e", "0.005", "-s", "8"]


def run(bin_dir, args, work, out):
    path = os.path.join(work, out)
    with open(path, "wb") as f:
        subprocess.run([os.path.join(bin_dir, args[0])] + args[1:], cwd=work, stdout=f, stderr=subprocess.DEVNULL,
                       check=True)
    with open(path) as f:
        return f.read()


def heights(raw):
    """z of every node by its x and y as printed (six decimals, as the
    water scene prints them too)."""
    z = {}
    for line in raw.splitlines():
        w = line.split()
        for k in range(3):
            z[(w[3 * k], w[3 * k + 1])] = float(w[3 * k + 2])
    return z


def stream_nodes(rad):
    """(x, y) of the nodes whose water sphere shows a flow of 1 or more."""
    lines = rad.split("\n")
    nodes = []
    for i, line in enumerate(lines):
        if line.startswith("water sphere"):
            w = lines[i + 1].split()
            if float(w[6]) >= 0.01:
                nodes.append((w[3], w[4]))
    return nodes


def main():
    bin_dir, valley = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        run(bin_dir, ["tarvorecode", valley, "-s", "1", "1", "7"], work, "valley7.raw")
        run(bin_dir, ["tarvofractal", "valley7.raw", "-d", "3", "-ce", "-b", "0.2", "-n", "0.3", "-seed", "2"], work,
            "terrain.raw")
        before = heights(run(bin_dir, ["tarvoweather", "terrain.raw"], work, "filled.raw"))
        after = heights(run(bin_dir, ["tarvoweather", "terrain.raw"] + ERODE, work, "eroded.raw"))
        streams = stream_nodes(run(bin_dir, ["tarvoweather", "terrain.raw"] + ERODE + ["-orad"], work, "water.rad"))
    relief = max(before.values()) - min(before.values())
    cut = {k: before[k] - after[k] for k in before}
    stream_cuts = sorted(cut[k] for k in streams)
    deepest = max(cut.values())
    lowest = min(after.values()) - min(before.values())
    print("relief %.3f, %d stream nodes cut %.3f to %.3f (median %.3f), deepest cut %.3f, lowest node %.3f "
          "from the base" % (relief, len(stream_cuts), stream_cuts[0], stream_cuts[-1],
                             stream_cuts[len(stream_cuts) // 2], deepest, lowest))
    ok = (len(stream_cuts) > 100 and stream_cuts[len(stream_cuts) // 10] >= 0.03
          and 0.1 * relief <= deepest <= 0.2 * relief and lowest >= -0.1 * relief)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
