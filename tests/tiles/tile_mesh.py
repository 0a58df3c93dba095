"""RAW triangles with their nodes as exact position texts, and how many
triangles use each edge: what the tiles' judge and the seam measurement
count open edges with."""
import collections


def raw_triangles(text):
    tris = []
    for line in text.splitlines():
        t = line.split()
        if len(t) >= 9:
            tris.append(tuple(tuple(t[i:i + 3]) for i in (0, 3, 6)))
    return tris


def edge_uses(tris):
    uses = collections.Counter()
    for t in tris:
        for i in range(3):
            a, b = t[i], t[(i + 1) % 3]
            uses[(a, b) if a < b else (b, a)] += 1
    return uses
