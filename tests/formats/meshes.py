"""Small test meshes written as RAW and TIN text, shared by the scripts that
let outside programs judge our output."""

import math

_T = (1 + math.sqrt(5)) / 2
_ICO_V = [(-1, _T, 0), (1, _T, 0), (-1, -_T, 0), (1, -_T, 0), (0, -1, _T), (0, 1, _T),
          (0, -1, -_T), (0, 1, -_T), (_T, 0, -1), (_T, 0, 1), (-_T, 0, -1), (-_T, 0, 1)]
_ICO_F = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4),
          (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8),
          (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]


def _unit(p):
    n = math.sqrt(sum(c * c for c in p))
    return tuple(c / n for c in p)


def icosahedron():
    """Corner positions of the 20 outward-facing triangles of a unit icosahedron."""
    v = [_unit(p) for p in _ICO_V]
    return [tuple(v[i] for i in f) for f in _ICO_F]


def raw_text(tris):
    return "".join("".join("%f %f %f " % p for p in t) + "\n" for t in tris)


def tin_text(tris, with_normals=lambda i: True):
    """TIN with the sphere's normals (the unit positions) on the triangles
    that with_normals(i) picks."""
    out = []
    for i, t in enumerate(tris):
        if with_normals(i):
            out.append("n" + "".join(" %f %f %f" % p for p in t) + "\n")
        out.append("t" + "".join(" %f %f %f" % p for p in t) + "\n")
    return "".join(out)
