#!/usr/bin/python3
"""Writes a terrain of many basins as RAW: a SIDE by SIDE grid of nodes one
unit apart, node (i, j) at height
    3 sin(i/37) cos(j/53) + 0.002 (i - c)^2 / SIDE + 0.3 u,
c the middle column and u uniform in [0, 1) (seeded).  The waves make closed
basins and the noise small pits all over, so the basin passes meet many
separate catchments at once.  With STEP, heights are rounded to multiples
of it: wide flats, on which pits lie next to each other.  Cells are split
along the diagonal from (i, j) to (i+1, j+1), all triangles facing up.

usage: noisy_valleys.py SIDE [SEED [STEP]] > terrain.raw
"""
import math
import random
import sys


def main():
    side = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    step = float(sys.argv[3]) if len(sys.argv) > 3 else 0
    mid = (side - 1) // 2
    z = []
    for j in range(side):
        row = []
        for i in range(side):
            h = 3 * math.sin(i / 37) * math.cos(j / 53) + 0.002 * (i - mid) ** 2 / side
            h += 0.3 * rng.random()
            row.append(round(h / step) * step if step else h)
        z.append(row)
    out = []
    for j in range(side - 1):
        for i in range(side - 1):
            a, b = (i, j, z[j][i]), (i + 1, j, z[j][i + 1])
            c, d = (i + 1, j + 1, z[j + 1][i + 1]), (i, j + 1, z[j + 1][i])
            for t in ((a, b, c), (a, c, d)):
                out.append("".join("%f %f %f " % p for p in t) + "\n")
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
