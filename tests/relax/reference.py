#!/usr/bin/python3
"""A slow, literal model of tarvorelax, used to derive the expected output of
the whole-program cases under tests/cases/relax-*.  It follows the written
algorithms step by step (corner normals triangle by triangle, every sum in
list order) on small meshes and prints what the program must print.

    reference.py CASE_DIR      runs the case's cmd (a single tarvorelax
                               command line) and writes its stdout,
                               stderr and status files
    reference.py --run ARGS    runs "tarvorelax ARGS" in the current folder

Only what the cases use is modelled: RAW, TIN, OBJ and MSH input; RAW, TIN,
POV-Ray and OBJ output.
"""
import math
import re
import os
import shlex
import sys

TOL = 0.00001
PI = 3.141592653589793
# The not-a-number that an invalid operation (0 / 0) gives on x86-64: its
# sign bit is set, so C's printf prints it as "-nan".
DEFAULT_NAN = -math.nan


def f6(x):
    """C's "%f": Python prints every not-a-number as "nan", C shows its sign."""
    if x != x:
        return "-nan" if math.copysign(1.0, x) < 0 else "nan"
    return "%f" % x


class Node:
    def __init__(self, index, loc):
        self.index = index
        self.loc = list(loc)
        self.new_loc = list(loc)
        self.conn = []  # (tri, corner)
        self.nbrs = []


class Tri:
    def __init__(self, index):
        self.index = index
        self.nodes = [None, None, None]
        self.has_normals = 0
        self.normal = [None, None, None]


class Mesh:
    def __init__(self):
        self.nodes = []  # newest first, like the global list
        self.err = []

    def say(self, s):
        self.err.append(s)


# ---------------------------------------------------------------- numbers

def atof(tok):
    """strtod of the longest valid decimal prefix; 0 when there is none."""
    m = re.match(r"[ \t\n\v\f\r]*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", tok)
    return float(m.group(0)) if m else 0.0


def atoi(tok):
    """glibc's atoi: strtol's value (saturated at +-2^63) cut to its low 32 bits."""
    m = re.match(r"[ \t\n\v\f\r]*[+-]?\d+", tok)
    v = int(m.group(0)) if m else 0
    v = max(-2 ** 63, min(2 ** 63 - 1, v)) & 0xFFFFFFFF
    return v - 2 ** 32 if v >= 2 ** 31 else v


def starts_number(tok):
    return tok[0] in "+,-.0123456789"


# ---------------------------------------------------------------- registry

class Bins:
    def __init__(self, mn, mx):
        self.width = (mx - mn) / 9999
        self.origin = mn - self.width * 0.5
        self.chains = {}

    def bin_of(self, x):
        if self.width == 0:
            return 0
        k = (x - self.origin) / self.width
        if not (k >= 0):
            return 0
        if k >= 9999:
            return 9999
        return int(k)


def add_to_nodes_list(mesh, t, counter, corner, pos, bins):
    k = bins.bin_of(pos[0])
    for n in bins.chains.get(k, []):
        if all(abs(n.loc[a] - pos[a]) < TOL for a in range(3)):
            n.conn.append((t, corner))
            return n, counter
    n = Node(counter, pos)
    n.conn.append((t, corner))
    mesh.nodes.insert(0, n)
    bins.chains.setdefault(k, []).insert(0, n)
    return n, counter + 1


# ---------------------------------------------------------------- readers

def push_tri(mesh, tris, t):
    """Puts a new triangle at the head of the list, with its progress dot."""
    tris.insert(0, t)
    if len(tris) % 5000 == 0:
        mesh.say(".")


def records(text, tin):
    """Yields (letter, nine numbers) of the accepted records of a RAW/TIN text."""
    toks = text.split("\n")
    out = []
    for line in toks:
        if line.startswith("#") or line.strip() == "":
            continue
        letter = None
        body = line
        if tin:
            letter = line[0]
            body = line[1:]
            if letter not in "tn":
                continue
        words = body.split()
        nums = []
        for w in words:
            if not starts_number(w):
                break
            nums.append(atof(w))
        if len(nums) == 9:
            out.append((letter, nums))
    return out


def read_tin_raw(mesh, name, tin):
    text = open(name).read()
    recs = records(text, tin)
    mesh.say("Prescanning %s" % name)
    mn, mx = 9e9, -9e9
    count = 0
    for letter, nums in recs:
        if tin and letter != "t":
            continue
        for c in range(3):
            x = nums[3 * c]
            if x > mx:
                mx = x
            if mn > x:
                mn = x
        if count % 5000 == 0:
            mesh.say(".")
        count += 1
    mesh.say("\n")
    bins = Bins(mn, mx)
    mesh.say("Opening file %s..." % name)
    tris = []
    counter = 0
    pending = None
    for letter, nums in recs:
        if letter == "n":
            pending = nums
            continue
        t = Tri(len(tris))
        for c in range(3):
            t.nodes[c], counter = add_to_nodes_list(mesh, t, counter, c, nums[3 * c:3 * c + 3], bins)
        if pending:
            t.normal = [pending[0:3], pending[3:6], pending[6:9]]
            t.has_normals = 1
            pending = None
        push_tri(mesh, tris, t)
    mesh.say("%d tris\n" % len(tris))
    return tris


def read_obj(mesh, name, reverse):
    lines = open(name).read().split("\n")
    mesh.say("Prescanning %s" % name)
    verts, norms = [], []
    mn, mx = 9.999e9, -9.999e9
    for line in lines:
        if line[:1] == "v" and line[1:2] in (" ", "\t"):
            w = line[1:].split()
            p = [atof(w[i]) if i < len(w) else 0.0 for i in range(3)]
            if p[0] > mx:
                mx = p[0]
            if mn > p[0]:
                mn = p[0]
            if len(verts) % 5000 == 0:
                mesh.say(".")
            verts.append(p)
        elif line[:2] == "vn":
            w = line[2:].split()
            norms.append([atof(w[i]) for i in range(3)])
    mesh.say("\n")
    bins = Bins(mn, mx)
    mesh.say("Opening file %s..." % name)
    tris = []
    counter = 0
    flag = bool(norms)
    for line in lines:
        if line[:2] == "vn":
            flag = True
        elif line[:1] == "f":
            t = Tri(len(tris))
            refs = [atoi(w) for w in line[1:].split()[:3]]
            for i in range(3):
                corner = 2 - i if reverse else i
                t.nodes[corner], counter = add_to_nodes_list(mesh, t, counter, corner,
                                                             verts[refs[i] - 1], bins)
                if flag:
                    t.normal[corner] = norms[refs[i] - 1]
            if flag:
                t.has_normals = 1
                flag = False
            push_tri(mesh, tris, t)
    mesh.say("%d tris\n" % len(tris))
    return tris


def read_msh(mesh, name):
    lines = open(name).read().split("\n")
    mesh.say("Opening file %s..." % name)
    count = int(lines[1].split()[0])
    table = {}
    for i in range(count):
        w = lines[2 + i].split()
        n = Node(i, [atof(w[1]), atof(w[2]), atof(w[3])])
        mesh.nodes.insert(0, n)
        table[int(w[0])] = n
    at = 2 + count + 2
    elements = int(lines[at].split()[0])
    tris = []
    for line in lines[at + 1:at + 1 + elements]:
        w = line.split()
        if w[1] != "2":
            continue
        t = Tri(len(tris))
        for c in range(3):
            t.nodes[c] = table[int(w[5 + c])]
            t.nodes[c].conn.append((t, c))
        push_tri(mesh, tris, t)
    mesh.say("%d tris\n" % len(tris))
    return tris


# ---------------------------------------------------------------- geometry

def sub(b, a):  # from(a, b) = b - a
    return [b[0] - a[0], b[1] - a[1], b[2] - a[2]]


def add(a, b):
    return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]


def scale(s, a):
    return [s * a[0], s * a[1], s * a[2]]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def length(a):
    return math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])


def div(a, l):
    def d(x):
        if l == 0:
            return DEFAULT_NAN if x == 0 or x != x else math.copysign(math.inf, x)
        return x / l
    return [d(a[0]), d(a[1]), d(a[2])]


def tri_normal(t):
    p0 = t.nodes[0].loc
    q = cross(sub(t.nodes[1].loc, p0), sub(t.nodes[2].loc, p0))
    return div(q, length(q)), length(q)


# ---------------------------------------------------------------- smoothing

def set_node_connectivity(mesh):
    mesh.say("Setting up node connectivity data...\n")
    for n in mesh.nodes:
        n.nbrs = []
        for (u, j) in n.conn:
            for m in (u.nodes[(j + 1) % 3], u.nodes[(j + 2) % 3]):
                if not any(m is x for x in n.nbrs):
                    n.nbrs.append(m)


def three_d_laplace(mesh, passes):
    if passes > 0:
        mesh.say("Smoothing surface")
    for _ in range(passes):
        mesh.say(".")
        for v in mesh.nodes:
            v.new_loc = list(v.loc)
        for v in mesh.nodes:
            m = len(v.nbrs)
            if m < 1:
                continue
            s = [0.0, 0.0, 0.0]
            for w in v.nbrs:
                s = add(s, w.loc)
            t = scale(0.1, s)
            v.new_loc = [(v.new_loc[a] + t[a] / m) / 1.1 for a in range(3)]
        for v in mesh.nodes:
            v.loc = list(v.new_loc)
    if passes > 0:
        mesh.say("\n")


def three_d_surface_tension(mesh, tris, k):
    mesh.say("Smoothing surface")
    f = k * 0.5 / 10
    for _ in range(10):
        mesh.say(".")
        for v in mesh.nodes:
            v.new_loc = list(v.loc)
        for t in tris:
            p = [t.nodes[i].loc for i in range(3)]
            q = cross(sub(p[1], p[0]), sub(p[1], p[2]))
            l = length(q)
            if l == 0:
                continue  # no unit normal: the triangle pulls nothing
            n = div(q, l)
            for i in range(3):
                v, w = t.nodes[i], t.nodes[(i + 1) % 3]
                force = scale(f, cross(sub(w.loc, v.loc), n))
                v.new_loc = add(v.new_loc, force)
                w.new_loc = add(w.new_loc, force)
        for v in mesh.nodes:
            v.loc = list(v.new_loc)
    mesh.say("\n")


def corner_normal(u, j, mode):
    """(unit normal, weight) of u at corner j, or None when u has no area."""
    if mode == 3:
        p = u.nodes[j].loc
        a = sub(u.nodes[(j + 1) % 3].loc, p)
        b = sub(u.nodes[(j + 2) % 3].loc, p)
        q = cross(a, b)
        l = length(q)
        if l == 0:
            return None
        c = dot(a, b) / math.sqrt(dot(a, a) * dot(b, b))
        w = math.acos(c) if -1 <= c <= 1 else DEFAULT_NAN
        return div(q, l), w
    n, l = tri_normal(u)
    if l == 0:
        return None
    return n, (0.5 * l if mode == 2 else 1.0)


def unit(s):
    l = length(s)
    if not (l > 0) or math.isinf(l) or l != l:
        return None
    return div(s, l)


def compute_normals_2(mesh, mode):
    mesh.say("Computing normal vectors.")
    for v in mesh.nodes:
        s = [0.0, 0.0, 0.0]
        for (u, j) in v.conn:
            c = corner_normal(u, j, mode)
            if c:
                s = add(s, scale(c[1], c[0]))
        r = unit(s)
        for (u, j) in v.conn:
            u.has_normals = 1
            u.normal[j] = r if r else tri_normal(u)[0]
    mesh.say("\n")


def compute_normals_3(mesh, tris, mode, sharp, angle):
    mesh.say("Computing normal vectors.")
    t_min = math.cos(angle * PI / 180)
    for t in tris:
        nt, lt = tri_normal(t)
        for k in range(3):
            v = t.nodes[k]
            s = [0.0, 0.0, 0.0]
            for (u, j) in v.conn:
                c = corner_normal(u, j, mode)
                if not c:
                    continue
                # a triangle without area has a normal that is not a number,
                # so no other triangle passes the test against it
                if sharp and u is not t and not (dot(nt, c[0]) >= t_min):
                    continue
                s = add(s, scale(c[1], c[0]))
            r = unit(s)
            t.normal[k] = r if r else nt
        t.has_normals = 1
    mesh.say("\n")


def grow_surface_along_normal(mesh, d):
    mesh.say("Growing boundary...")
    for v in mesh.nodes:
        if not v.conn:
            continue
        u, j = v.conn[0]
        if not u.has_normals:
            continue
        n = u.normal[j]
        v.loc = [v.loc[a] + d * n[a] for a in range(3)]
    mesh.say("\n")


# ---------------------------------------------------------------- writers

def fmt_g(x):
    return f6(x) if x != x else "%g" % x


def write_raw(mesh, tris, out):
    mesh.say("Writing triangles to stdout")
    for i, t in enumerate(tris):
        out.append("".join("%s %s %s " % tuple(map(f6, t.nodes[c].loc)) for c in range(3)) + "\n")
        if (i + 1) % 5000 == 0:
            mesh.say(".")
    mesh.say("\nWrote RAW ASCII information, %d triangles\n" % len(tris))


def write_tin(mesh, tris, out):
    mesh.say("Writing triangles to stdout")
    for i, t in enumerate(tris):
        if t.has_normals:
            out.append("n" + "".join(" %s %s %s" % tuple(map(f6, t.normal[c])) for c in range(3)) + "\n")
        out.append("t" + "".join(" %s %s %s" % tuple(map(f6, t.nodes[c].loc)) for c in range(3)) + "\n")
        if (i + 1) % 5000 == 0:
            mesh.say(".")
    mesh.say("\nWrote TIN ASCII information, %d triangles\n" % len(tris))


def write_pov(mesh, tris, out):
    mesh.say("Writing triangles to stdout")
    out.append("mesh {\n")
    for i, t in enumerate(tris):
        if t.has_normals:
            out.append("smooth_triangle {\n")
            for c in range(3):
                out.append("   <%s, %s, %s>" % tuple(fmt_g(x) for x in t.nodes[c].loc))
                out.append(", <%s, %s, %s>%s\n" % (tuple(fmt_g(x) for x in t.normal[c]) + ("," if c < 2 else "",)))
            out.append("}\n")
        else:
            out.append("triangle {" + "".join(" <%s, %s, %s>" % tuple(fmt_g(x) for x in t.nodes[c].loc)
                                              for c in range(3)) + "}\n")
        if (i + 1) % 5000 == 0:
            mesh.say(".")
    mesh.say("\n")
    out.append("}\n")
    mesh.say("Wrote POV ASCII information, %d triangles\n" % len(tris))


def write_obj(mesh, tris, out, argv):
    mesh.say("Writing triangles in Wavefront .obj format to stdout\n")
    out.append("# Triangle mesh written from tarvokit\n#" + "".join(" " + a for a in argv) + "\n\no tri_mesh\n")
    for t in tris:
        for c in range(3):
            t.nodes[c].index = -1
    k = 1
    for t in tris:
        for c in range(3):
            n = t.nodes[c]
            if n.index == -1:
                out.append("v %12.7e %12.7e %12.7e\n" % tuple(n.loc))
                if t.has_normals:
                    out.append("vn %12.7e %12.7e %12.7e\n" % tuple(t.normal[c]))
                n.index = k
                k += 1
        ids = [t.nodes[c].index for c in range(3)]
        if t.has_normals:
            out.append("f %d//%d %d//%d %d//%d\n" % (ids[0], ids[0], ids[1], ids[1], ids[2], ids[2]))
        else:
            out.append("f %d %d %d\n" % tuple(ids))
    mesh.say("Wrote Wavefront ASCII information, %d triangles\n" % len(tris))


def write_output(mesh, tris, key, out, argv):
    if key[:3] == "raw":
        write_raw(mesh, tris, out)
    elif key[:1] == "p":
        write_pov(mesh, tris, out)
    elif key[:1] == "t":
        write_tin(mesh, tris, out)
    elif key[:1] == "o":
        write_obj(mesh, tris, out, argv)
    elif key[:3] == "rad" or key[:2] == "ri":
        raise SystemExit("writer not modelled: " + key)
    else:
        mesh.say("No output file format or unsupported file format given, using raw\n")
        write_raw(mesh, tris, out)


# ---------------------------------------------------------------- program

def run(argv):
    mesh = Mesh()
    out = []
    smooth, passes = 0, 1
    tension, coef = 0, 1.0
    sharp, angle = 0, 45.0
    normals = grow = flip = 0
    dist = 0.0
    key = "raw"
    infile = argv[1]
    i = 2
    while i < len(argv):
        a = argv[i]
        has_value = i + 1 < len(argv) and argv[i + 1][:1] != "-"
        if a[:2] == "-s":
            smooth = 1
            if has_value:
                i += 1
                passes = atoi(argv[i])
        elif a[:2] == "-a":
            sharp = normals = 1
            if has_value:
                i += 1
                angle = atof(argv[i])
        elif a[:2] == "-t":
            tension = 1
            if has_value:
                i += 1
                coef = atof(argv[i])
        elif a[:2] == "-n":
            normals = 1
        elif a[:2] == "-i":
            flip = 1
        elif a[:2] == "-g":
            grow = normals = 1
            i += 1
            dist = atof(argv[i])
        elif a[:2] == "-o":
            key = a[2:6]
        else:
            raise SystemExit("usage cases are written by hand")
        i += 1
    if normals:
        if key[:3] == "rad":
            mesh.say("Cannot write smoothed triangles to .rad format, will write to .obj\n")
            key = "obj"
        elif key[:3] == "raw":
            mesh.say("Cannot write smoothed triangles to .raw format, will write to .tin\n")
            key = "tin"
    ext = infile[-3:]
    if ext == "raw":
        tris = read_tin_raw(mesh, infile, False)
    elif ext == "obj":
        tris = read_obj(mesh, infile, flip)
    elif ext == "tin":
        tris = read_tin_raw(mesh, infile, True)
    elif ext == "msh":
        tris = read_msh(mesh, infile)
    else:
        raise SystemExit("input not modelled: " + infile)
    set_node_connectivity(mesh)
    if smooth:
        three_d_laplace(mesh, passes)
    if tension:
        three_d_surface_tension(mesh, tris, coef)
    if grow:
        compute_normals_2(mesh, 3)
        grow_surface_along_normal(mesh, dist)
    if normals:
        compute_normals_3(mesh, tris, 3, sharp, angle)
    write_output(mesh, tris, key, out, argv)
    mesh.say("Done.\n")
    return "".join(out), "".join(mesh.err)


def main():
    if sys.argv[1] == "--run":
        stdout, stderr = run(["tarvorelax"] + sys.argv[2:])
        sys.stdout.write(stdout)
        sys.stderr.write(stderr)
        return
    case = sys.argv[1]
    cmd = open(os.path.join(case, "cmd")).read().strip()
    argv = shlex.split(cmd)
    os.chdir(case)
    stdout, stderr = run(argv)
    open("stdout", "w").write(stdout)
    open("stderr", "w").write(stderr)
    open("status", "w").write("0\n")


if __name__ == "__main__":
    main()
