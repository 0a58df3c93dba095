#!/usr/bin/python3
"""gmsh writes version-1 MSH files that tarvorecode reads.

    outside_gmsh.py TARVORECODE fixture   the kept gmsh sphere (no gmsh needed)
    outside_gmsh.py TARVORECODE live      a sphere and a box meshed by gmsh now

For each file the triangle count, the node count and the RAW output are
worked out here from the MSH text itself and compared with tarvorecode's.
Live, gmsh's files of its later versions (its default 4.1, and 2.2, in
text and binary) must be refused with the one message that says how to
write version 1."""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))

SHAPES = {
    "sphere": 'SetFactory("OpenCASCADE");\nSphere(1) = {0, 0, 0, 1};\nMesh.CharacteristicLengthMax = 0.3;\n',
    "box": 'SetFactory("OpenCASCADE");\nBox(1) = {0, 0, 0, 1, 2, 3};\nMesh.CharacteristicLengthMax = 0.4;\n'
           "Physical Surface(1) = Surface{:};\n",
}


def parse_msh(text):
    """Node positions by number and the triangles' corner numbers, in file
    order, from the version-1 layout."""
    lines = text.split("\n")
    assert lines[0].strip() == "$NOD", "not a version-1 MSH file"
    n = int(lines[1].split()[0])
    nodes = {}
    for line in lines[2:2 + n]:
        f = line.split()
        nodes[int(f[0])] = tuple(float(c) for c in f[1:4])
    assert lines[2 + n].strip() == "$ENDNOD" and lines[3 + n].strip() == "$ELM"
    m = int(lines[4 + n].split()[0])
    tris = []
    for line in lines[5 + n:5 + n + m]:
        f = [int(x) for x in line.split()]
        if f[1] == 2:
            tris.append(tuple(f[5:8]))
    return n, nodes, tris


def check(recode, path):
    with open(path) as f:
        n, nodes, tris = parse_msh(f.read())
    name = os.path.basename(path)
    work = os.path.dirname(path)
    raw = subprocess.run([recode, name, "-oraw"], cwd=work, capture_output=True, text=True)
    if raw.returncode != 0:
        sys.exit("%s: tarvorecode failed: %s" % (name, raw.stderr))
    if "...%d tris\n" % len(tris) not in raw.stderr:
        sys.exit("%s: expected %d triangles, tarvorecode said:\n%s" % (name, len(tris), raw.stderr))
    expected = "".join("".join("%f %f %f " % nodes[c] for c in t) + "\n" for t in reversed(tris))
    if raw.stdout != expected:
        sys.exit("%s: the RAW output differs from the triangles of the file" % name)
    obj = subprocess.run([recode, name, "-oobj"], cwd=work, capture_output=True, text=True, check=True)
    vertices = sum(1 for line in obj.stdout.split("\n") if line.startswith("v "))
    faces = sum(1 for line in obj.stdout.split("\n") if line.startswith("f "))
    used = len({c for t in tris for c in t})
    print("%s: gmsh wrote %d nodes (%d used) and %d triangles; tarvorecode wrote %d vertices and %d faces"
          % (name, n, used, len(tris), vertices, faces))
    if vertices != used or used != n or faces != len(tris):
        sys.exit("%s: the counts differ" % name)


def main():
    recode = os.path.abspath(sys.argv[1])
    mode = sys.argv[2]
    work = tempfile.mkdtemp()
    try:
        if mode == "fixture":
            shutil.copy(os.path.join(HERE, "fixtures", "gmsh_sphere.msh"), work)
            check(recode, os.path.join(work, "gmsh_sphere.msh"))
            return 0
        if shutil.which("gmsh") is None:
            print("gmsh is not installed")
            return SKIP
        for shape, geo in SHAPES.items():
            with open(os.path.join(work, shape + ".geo"), "w") as f:
                f.write(geo)
            subprocess.run(["gmsh", "-2", shape + ".geo", "-format", "msh1", "-nopopup", "-v", "2",
                            "-o", shape + ".msh"], cwd=work, stdin=subprocess.DEVNULL, check=True,
                           capture_output=True)
            check(recode, os.path.join(work, shape + ".msh"))
        for version, extra in (("msh41", []), ("msh22", []), ("msh41", ["-bin"]), ("msh22", ["-bin"])):
            name = "later-%s%s.msh" % (version, "-bin" if extra else "")
            subprocess.run(["gmsh", "-2", "box.geo", "-format", version] + extra + ["-nopopup", "-v", "2", "-o", name],
                           cwd=work, stdin=subprocess.DEVNULL, check=True, capture_output=True)
            number = "%s.%s" % (version[3], version[4])
            r = subprocess.run([recode, name], cwd=work, capture_output=True, text=True)
            expected = ("Opening file %s...ERROR (read_msh): the file is in MSH format %s; only version 1 is read "
                        "(write it with gmsh ... -format msh1)\nQuitting." % (name, number))
            print("%s: status %d, %r" % (name, r.returncode, r.stderr))
            if (r.returncode, r.stderr, r.stdout) != (1, expected, ""):
                sys.exit("%s: expected status 1 and %r" % (name, expected))
        return 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
