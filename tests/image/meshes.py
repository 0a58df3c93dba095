"""Small RAW meshes for the tarvoimage checks."""
import math


def write_raw(path, tris):
    with open(path, 'w') as f:
        for t in tris:
            f.write(' '.join('%.9g' % c for p in t for c in p) + '\n')


def icosahedron():
    """The unit icosahedron, outward-facing (20 triangles)."""
    t = (1 + math.sqrt(5)) / 2
    v = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t),
         (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    s = math.sqrt(1 + t * t)
    v = [(a / s, b / s, c / s) for a, b, c in v]
    f = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4),
         (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8),
         (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    return [[v[a], v[b], v[c]] for a, b, c in f]


def reversed_tris(tris):
    return [[t[0], t[2], t[1]] for t in tris]


def wide():
    """Four small triangles at the corners of a 2 x 1 box in the x-z plane:
    seen along -y the extent is twice as wide as high."""
    d = 0.05
    tris = []
    for x, z in ((0, 0), (2, 0), (0, 1), (2, 1)):
        sx = 1 if x == 0 else -1
        sz = 1 if z == 0 else -1
        tris.append([(x, 0, z), (x + sx * d, 0, z), (x, 0, z + sz * d)])
    return tris


def terrain():
    """A bumpy 4 x 3 height field, 24 triangles."""
    h = lambda i, j: 0.3 * math.sin(1.3 * i) * math.cos(0.9 * j)
    tris = []
    for i in range(4):
        for j in range(3):
            a, b = (i, j, h(i, j)), (i + 1, j, h(i + 1, j))
            c, d = (i + 1, j + 1, h(i + 1, j + 1)), (i, j + 1, h(i, j + 1))
            tris += [[a, b, c], [a, c, d]]
    return tris


def with_sliver(tris):
    """The triangles with one nearly collinear sliver whose Heron product
    rounds below zero, so that its area is not a number."""
    return tris[:3] + [[(0.0, 0.0, 0.0), (0.87, 0.0, 0.407), (0.09657, 0.0, 0.045177)]] + tris[3:]


def one_point():
    return [[(0.5, 0.5, 0.5)] * 3, [(0.5, 0.5, 0.5)] * 3]


def flat_line():
    """A triangle that is a segment along x: no extent along the vertical axis."""
    return [[(0, 0, 0), (1, 0, 0), (2, 0, 0)]]
