#!/usr/bin/env python3
"""A second, independent implementation of tarvoglyph's marker pass, used to
derive the expected output of the glyph cases from a RAW file.

    reference_markers.py in.raw [tarvoglyph options] > stdout

It reads plain RAW files whose shared corners are written identically (no
merging within a tolerance is needed), walks the triangles in reverse file
order as the mesh store does, and prints the primitives and the marker count
message.  Python floats are IEEE doubles and '%g' is printf's, so the text is
byte for byte what the program must print.
"""
import math
import sys


class Rand:
    """The C standard's example generator, state 1 at start."""

    def __init__(self):
        self.state = 1

    def draw(self):
        self.state = (self.state * 1103515245 + 12345) % 2**32
        return (self.state // 65536) % 32768


RAND = Rand()


def sub(a, b):  # a - b
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def scale(s, a):
    return (s * a[0], s * a[1], s * a[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])


def unit(a):
    l = length(a)
    return (a[0] / l, a[1] / l, a[2] / l)


def heron(p, q, r):
    pq, qr, pr = length(sub(q, p)), length(sub(r, q)), length(sub(r, p))
    h = (pq + qr + pr) * 0.5
    prod = h * (h - pq) * (h - qr) * (h - pr)
    return math.sqrt(prod) if prod >= 0 else float("nan")


def g(*values):
    return " ".join("%g" % v for v in values)


def read_raw(name):
    tris = []
    with open(name) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            v = [float(t) for t in line.split()[:9]]
            tris.append(((v[0], v[1], v[2]), (v[3], v[4], v[5]), (v[6], v[7], v[8])))
    return list(reversed(tris))


def parse_options(args):
    o = dict(kind=0, size=1.0, rs=False, small=0.6, large=1.6, per_element=True, density=1.0,
             rp=False, planar=1.0, normal=0.0, rr=False, rn=False, pert=1.0, key="rad")
    i = 0

    def value_at(j):
        return j < len(args) and not args[j].startswith("-")

    while i < len(args):
        a = args[i]
        if a.startswith("-o"):
            o["key"] = a[2:6]
        elif a in ("-de", "-da"):
            o["per_element"] = a == "-de"
            if value_at(i + 1):
                i += 1
                o["density"] = float(args[i])
        elif a[:3] in ("-rs", "-rp"):
            first, second = ("small", "large") if a[:3] == "-rs" else ("planar", "normal")
            o[a[1:3]] = True
            if i + 2 < len(args) and value_at(i + 1):
                i += 1
                o[first] = float(args[i])
                if value_at(i + 1):
                    i += 1
                    o[second] = float(args[i])
        elif a[:3] in ("-rr", "-rn"):
            o[a[1:3]] = True
            if a[:3] == "-rn" and value_at(i + 1):
                i += 1
                o["pert"] = float(args[i])
        elif a[:2] in ("-r", "-s", "-c"):
            o["kind"] = {"-s": 0, "-r": 1, "-c": 2}[a[:2]]
            if value_at(i + 1):
                i += 1
                o["size"] = float(args[i])
        else:
            raise SystemExit("option not handled by the reference: " + a)
        i += 1
    o["range"] = o["large"] - o["small"]
    return o


def size_factor(o):
    return (RAND.draw() + 1) * o["range"] / 32767 + o["small"]


def ball():
    while True:
        a = [2 * (RAND.draw() + 1) / 32767 - 1 for _ in range(3)]
        if a[0] * a[0] + a[1] * a[1] + a[2] * a[2] <= 1:
            return tuple(a)


def jitter(c, n, size, o):
    d = ball()
    along = scale(dot(d, n), n)
    planar = sub(along, d)
    return add(c, scale(size, add(scale(o["planar"], planar), scale(o["normal"], along))))


counters = [0, 0, 0]


def sphere(out, c, n, size, o):
    d = size_factor(o) * size if o["rs"] else size
    if o["rp"]:
        c = jitter(c, n, size, o)
    out.append("def sphere s%d\n0 0 4 %s\n" % (counters[0], g(*c, 0.5 * d)))
    counters[0] += 1


def cone(out, c, n, size, o):
    d = size_factor(o) * size if o["rs"] else size
    if o["rp"]:
        c = jitter(c, n, size, o)
    N = unit(n)
    ap, bp = add(c, scale(size, N)), add(c, scale(0.5 * size, N))
    bm, am = sub(c, scale(0.5 * size, N)), sub(c, scale(size, N))
    k = counters[2]
    for (name, start, end, r1, r2) in [
        ("outcolor cone o", c, ap, 0.6 * d, 0.5 * d),
        ("incolor cup u", bp, ap, 0.4 * d, 0.5 * d),
        ("incolor ring i", bp, N, 0, 0.4 * d),
        ("outcolor cone o", c, am, 0.6 * d, 0.5 * d),
        ("incolor cup u", bm, am, 0.4 * d, 0.5 * d),
        ("incolor ring i", bm, (-N[0], -N[1], -N[2]), 0, 0.4 * d),
    ]:
        out.append("%s%d\n0 0 8 %s\n" % (name, k, g(*start, *end, r1, r2)))
    counters[2] += 1


def box(out, c, n, edge, size, o):
    e, n = unit(edge), unit(n)
    sx = sy = sz = size
    if o["rs"]:
        sx = size_factor(o) * size
        sy = size_factor(o) * size
        sz = size_factor(o) * size
    if o["rp"]:
        c = jitter(c, n, size, o)
    w = cross(n, e)
    if o["rn"]:
        d = ball()
        n = unit(add(n, scale(o["pert"], d)))
        e = unit(cross(w, n))
        w = cross(n, e)
    if o["rr"]:
        t = RAND.draw() * 2 * math.pi / 32767
        e = add(scale(math.cos(t), e), scale(math.sin(t), w))
        w = cross(n, e)
        e, w = unit(e), unit(w)
    w = unit(w)
    e, w, n = scale(sx, e), scale(sy, w), scale(sz, n)
    C = []
    for k in range(8):
        p = add(c, scale(0.5 if k & 1 else -0.5, e))
        p = add(p, scale(0.5 if k & 2 else -0.5, w))
        C.append(add(p, scale(0.5 if k & 4 else -0.5, n)))
    for face, idx in ((2, (0, 1, 5, 4)), (3, (1, 3, 7, 5)), (4, (3, 2, 6, 7)), (5, (2, 0, 4, 6))):
        out.append("def polygon p%d_%d 0 0 12\n" % (counters[1], face))
        for i in idx:
            out.append(" %s\n" % g(*C[i]))
    counters[1] += 1


def main():
    tris = read_raw(sys.argv[1])
    o = parse_options(sys.argv[2:])
    out = []
    placed = 0
    for p, q, r in tris:
        area = heron(p, q, r)
        if math.isnan(area):
            continue
        m = o["density"] if o["per_element"] else area * o["density"]
        if not m > 0:
            continue
        while True:
            if m > (RAND.draw() + 1) / 32767:
                if not o["key"].startswith("rad"):
                    raise SystemExit("the reference does not print the key failure")
                c = tuple((p[i] + q[i] + r[i]) / 3 for i in range(3))
                n = unit(cross(sub(q, p), sub(r, p)))
                size = math.sqrt(area) * o["size"]
                if o["kind"] == 0:
                    sphere(out, c, n, size, o)
                elif o["kind"] == 1:
                    box(out, c, n, sub(q, p), size, o)
                else:
                    cone(out, c, n, size, o)
                placed += 1
            m = m - 1
            if not m > 0:
                break
    sys.stdout.write("".join(out))
    sys.stderr.write("Wrote %d markers.\n" % placed)


main()
