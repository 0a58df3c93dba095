#!/usr/bin/python3
"""A slow, literal model of tarvoweather for RAW input, written independently
of the C++ program: the RAW reader with its x-bin node registry, the node
connectivity, find_flow with the chain walk node by node, fill_basins,
erode_surface, and the RAW and Radiance writers.  It prints what the program
must print, so tests can compare the two byte for byte.

usage: flow_model.py infile [-options]      (the program's command line)
"""
import math
import sys

TOL = 0.00001


class Node:
    __slots__ = ("loc", "uses", "nbrs", "down", "total", "direct")

    def __init__(self, loc):
        self.loc = list(loc)
        self.uses = []  # (triangle, corner) in order of attachment
        self.nbrs = []
        self.down = None
        self.total = 0.0
        self.direct = 0.0


def raw_records(text):
    """Nine-number records of a RAW file, as the reader accepts them."""
    lines = text.split("\n")
    out = []
    # Records may continue over line ends; a comment line starts with "#".
    tokens = []
    for line in lines:
        if line.startswith("#"):
            continue
        tokens.extend(line.split())
    # The generated test files hold one clean record per line, so a plain
    # split in nines is the reader's result.
    for k in range(0, len(tokens) - len(tokens) % 9, 9):
        out.append([float(t) for t in tokens[k:k + 9]])
    return out


class Mesh:
    def __init__(self):
        self.nodes = []  # node list, newest first (built reversed at the end)
        self.tris = []   # triangle list, head first


def read_raw(name, err):
    text = open(name).read()
    recs = raw_records(text)
    err.append("Prescanning %s" % name)
    mn = [9e9] * 3
    mx = [-9e9] * 3
    for i, r in enumerate(recs):
        for c in range(3):
            p = r[3 * c:3 * c + 3]
            for a in range(3):
                if p[a] > mx[a]:
                    mx[a] = p[a]
                if mn[a] > p[a]:
                    mn[a] = p[a]
        if i % 5000 == 0:
            err.append(".")
    err.append("\n")
    width = (mx[0] - mn[0]) / 9999
    origin = mn[0] - width * 0.5
    bins = {}
    created = []
    err.append("Opening file %s..." % name)
    tris = []
    for count, r in enumerate(recs, 1):
        t = [None, None, None]
        for c in range(3):
            p = r[3 * c:3 * c + 3]
            if width > 0:
                k = int((p[0] - origin) / width)
                k = min(max(k, 0), 9999)
            else:
                k = 0
            chain = bins.setdefault(k, [])
            found = None
            for n in reversed(chain):  # newest first
                if (abs(n.loc[0] - p[0]) < TOL and abs(n.loc[1] - p[1]) < TOL
                        and abs(n.loc[2] - p[2]) < TOL):
                    found = n
                    break
            if found is None:
                found = Node(p)
                chain.append(found)
                created.append(found)
            found.uses.append((t, c))
            t[c] = found
        tris.append(t)
        if count % 5000 == 0:
            err.append(".")
    err.append("%d tris\n" % len(recs))
    mesh = Mesh()
    mesh.nodes = list(reversed(created))
    mesh.tris = list(reversed(tris))
    return mesh


def set_node_connectivity(mesh, err):
    err.append("Setting up node connectivity data...\n")
    for n in mesh.nodes:
        n.nbrs = []
        for (t, j) in n.uses:
            for m in (t[(j + 1) % 3], t[(j + 2) % 3]):
                if not any(m is x for x in n.nbrs):
                    n.nbrs.append(m)


def sub(a, b):
    return [b[0] - a[0], b[1] - a[1], b[2] - a[2]]


def length(a):
    return math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])


def csqrt(v):
    return math.sqrt(v) if v >= 0 else float("nan")


def rain(t):
    p, q, r = t[0].loc, t[1].loc, t[2].loc
    e, f = sub(p, q), sub(p, r)
    c = [e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]]
    lc = length(c)
    if lc == 0:
        return 0.0  # a degenerate triangle collects nothing
    nz = c[0] / lc * 0.0 + c[1] / lc * 0.0 + c[2] / lc * 1.0
    pq, qr, pr = length(sub(p, q)), length(sub(q, r)), length(sub(p, r))
    h = (pq + qr + pr) * 0.5
    area = csqrt(h * (h - pq) * (h - qr) * (h - pr))
    return area * nz


class NoNeighbours(Exception):
    pass


def find_flow(mesh, err):
    for n in mesh.nodes:
        n.total = 0.0
    for t in mesh.tris:
        low = t[0]
        if t[1].loc[2] < low.loc[2]:
            low = t[1]
        if t[2].loc[2] < low.loc[2]:
            low = t[2]
        a = rain(t)
        if a >= 0:  # false for a negative amount and for one that is not a number
            low.total += a
    for v in mesh.nodes:
        if not v.nbrs:
            err.append("Node at x=%f has no adjacent nodes set.\n" % v.loc[0])
            err.append("This is a problem. Exiting.\n")
            raise NoNeighbours()
        d = v.nbrs[0]
        for m in v.nbrs[1:]:
            if m.loc[2] < d.loc[2]:
                d = m
        v.down = d if v.loc[2] > d.loc[2] else None
    for v in mesh.nodes:
        v.direct = v.total
    for v in mesh.nodes:
        if v.direct > 0:
            w = v.down
            while w is not None:
                w.total += v.direct
                w = w.down


def fill_basins(mesh):
    for v in mesh.nodes:
        if v.down is None:
            m = v.nbrs[0].loc[2]
            for x in v.nbrs[1:]:
                if x.loc[2] < m:
                    m = x.loc[2]
            v.loc[2] = m + 0.0005


def erode_surface(mesh, rate):
    for v in mesh.nodes:
        v.loc[2] = v.loc[2] - rate * v.total


def write_raw(mesh, out, err):
    err.append("Writing triangles to stdout")
    for k, t in enumerate(mesh.tris, 1):
        out.append("".join("%f %f %f " % tuple(n.loc) for n in t) + "\n")
        if k % 5000 == 0:
            err.append(".")
    err.append("\nWrote RAW ASCII information, %d triangles\n" % len(mesh.tris))


def write_rad(mesh, out, err):
    err.append("Writing triangles to stdout")
    for k, t in enumerate(mesh.tris):
        out.append("default polygon p%d\n0 0 9" % k
                   + "".join(" %g %g %g" % tuple(n.loc) for n in t) + "\n")
        if (k + 1) % 5000 == 0:
            err.append(".")
    err.append("\n")
    w = 0
    for v in mesh.nodes:
        if v.total > 0.0001:
            r = math.sqrt(v.total) * 0.01
            out.append("water sphere w_%d\n0 0 4 %f %f %f %f\n" % (w, v.loc[0], v.loc[1], v.loc[2], r))
            if v.down is not None:
                d = v.down
                out.append("water cylinder w_%d\n0 0 7 %f %f %f %f %f %f %f\n"
                           % (w + 1, v.loc[0], v.loc[1], v.loc[2], d.loc[0], d.loc[1], d.loc[2], r))
                w += 2
            else:
                w += 1
    err.append("Wrote Radiance ASCII information, %d triangles\n" % len(mesh.tris))


def write_tin(mesh, out, err):
    err.append("Writing triangles to stdout")
    for k, t in enumerate(mesh.tris, 1):
        out.append("t" + "".join(" %f %f %f" % tuple(n.loc) for n in t) + "\n")
        if k % 5000 == 0:
            err.append(".")
    err.append("\nWrote TIN ASCII information, %d triangles\n" % len(mesh.tris))


def run(argv):
    """Returns (stdout, stderr, status) for a command line whose input is a
    RAW file and whose options are well formed (the model knows the options
    -e [rate], -s num and -o with the keys for RAW, Radiance and TIN, and
    falls back to RAW for keys that name no format)."""
    out, err = [], []
    infile = argv[1]
    erode, rate, steps, key = 0, 0.0, 1, "raw"
    i = 2
    while i < len(argv):
        a = argv[i]
        if a.startswith("-e"):
            erode, rate = 1, 1.0
            if i + 1 < len(argv) and not argv[i + 1].startswith("-"):
                i += 1
                rate = float(argv[i])
        elif a.startswith("-s"):
            i += 1
            steps = int(argv[i])
        elif a.startswith("-o"):
            key = a[2:6]
        i += 1
    mesh = read_raw(infile, err)
    set_node_connectivity(mesh, err)
    try:
        err.append("Filling basins")
        for _ in range(100):
            err.append(".")
            find_flow(mesh, err)
            fill_basins(mesh)
        err.append("\n")
        if erode and steps >= 1:
            for s in range(steps):
                err.append("Eroding %d.\n" % s)
                find_flow(mesh, err)
                fill_basins(mesh)
                find_flow(mesh, err)
                erode_surface(mesh, rate)
    except NoNeighbours:
        return "".join(out), "".join(err), 1
    if key.startswith("raw"):
        write_raw(mesh, out, err)
    elif key.startswith("p") or key.startswith("o") or key.startswith("ri"):
        raise NotImplementedError("the model writes RAW, Radiance and TIN only")
    elif key.startswith("rad"):
        write_rad(mesh, out, err)
    elif key.startswith("t"):
        write_tin(mesh, out, err)
    else:
        err.append("No output file format or unsupported file format given, using raw\n")
        write_raw(mesh, out, err)
    err.append("Done.\n")
    return "".join(out), "".join(err), 0


if __name__ == "__main__":
    o, e, s = run(sys.argv)
    sys.stdout.write(o)
    sys.stderr.write(e)
    sys.exit(s)
