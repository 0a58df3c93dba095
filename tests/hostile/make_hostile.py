#!/usr/bin/env python3
"""Writes meshes built to make one node carry very many triangles.

    make_hostile.py KIND COUNT FILE

KIND is one of
  objfan    three vertices and one face line "f 1 2 3 1 2 3 ..." giving COUNT
            triangles as a fan (all of them on the same three nodes)
  rawline   one RAW line of 9 * COUNT numbers: COUNT triangles over the same
            three corners, the line never broken
  disc      a RAW disc: COUNT triangles around one centre, every one using it;
            the rim rises and falls a little so that the fan is a terrain
  flipdisc  the disc with every other triangle turned over
  spike     a disc whose centre stands high: its triangles' normals spread
            over 87 degrees
  stack     COUNT RAW lines of one and the same triangle
Every file is written the same way for the same arguments.
"""
import math
import sys


def corners_line(count):
    # Each face corner after the first two gives one more triangle.
    refs = ["1", "2", "3"] * ((count + 2) // 3 + 1)
    return "f " + " ".join(refs[: count + 2]) + "\n"


def disc(out, count, flip, high):
    # Rim points on a circle of radius 1.
    rim = []
    swing, centre = (0.125, (0.0, 0.0, 0.5)) if high else (0.02, (0.0, 0.0, 0.1))
    for i in range(count):
        a = 2 * math.pi * i / count
        rim.append((math.cos(a), math.sin(a), swing + swing * math.sin(7 * a)))
    for i in range(count):
        p, q = rim[i], rim[(i + 1) % count]
        if flip and i % 2:
            p, q = q, p
        out.write("%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n" % (centre + p + q))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    kind, count, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(name, "w") as out:
        if kind == "objfan":
            out.write("v 0 0 0\nv 1 0 0\nv 0 1 0.5\n")
            out.write(corners_line(count))
        elif kind == "rawline":
            out.write(" ".join(["0 0 0 1 0 0 0 1 0.5"] * count) + "\n")
        elif kind == "disc":
            disc(out, count, False, False)
        elif kind == "flipdisc":
            disc(out, count, True, False)
        elif kind == "spike":
            disc(out, count, False, True)
        elif kind == "stack":
            out.write("0 0 0 1 0 0 0 1 0.5\n" * count)
        else:
            sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main()
