#!/usr/bin/python3
"""Every binary glTF the suite writes in its tests (the meshes of the
contents and judges tests) read back: written again as glb it holds the same
triangles and corner normals in reverse order (a reader gives the list in
reverse file order), and a second round gives the first file's bytes.  The
compact glb of the same meshes (quantized, compressed and reordered) reads
back with as many triangles, every corner within the quantization step of
a corner of the glb.  (A
mesh whose corner normals are not unit, and so are made unit in the file,
can have two vertices at one node with normals that become equal: read back
they are one.  For it the second and fourth files are compared.)
    read_back.py BIN_DIR EXAMPLES_DIR"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

import contents
import glb
import judges
import outside_readers

# Meshes with corner normals that are not unit (judges' odd.tin).
NOT_UNIT = {"odd"}


def mesh_of(path):
    g = glb.read_glb(path)
    if not g.indices:
        return [], None
    return g.triangles(), g.corner_normals() if g.normals is not None else None


def main():
    bindir, examples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    recode = os.path.join(bindir, "tarvorecode")
    work = tempfile.mkdtemp()
    try:
        files = judges.make(bindir, examples, work, judges.CASES, "glb")
        for name, tris in contents.CASES.items():
            tin = os.path.join(work, "contents-%d.tin" % len(files))
            with open(tin, "w") as f:
                f.write(contents.tin_text(tris))
            path = tin[:-3] + "glb"
            with open(path, "wb") as out:
                subprocess.run([recode, tin, "-oglb"], stdout=out, stderr=subprocess.DEVNULL, check=True)
            files["contents " + name] = path
        failed = 0
        for name, first in files.items():
            second, third, fourth = first + ".1.glb", first + ".2.glb", first + ".3.glb"
            for src, dst in ((first, second), (second, third), (third, fourth)):
                with open(dst, "wb") as out:
                    r = subprocess.run([recode, src, "-oglb"], stdout=out, stderr=subprocess.PIPE)
                if r.returncode != 0:
                    sys.exit("%s: status %d\n%s" % (name, r.returncode, r.stderr.decode()))
            t1, n1 = mesh_of(first)
            t2, n2 = mesh_of(second)
            if t2 != t1[::-1] or (n1 is None) != (n2 is None) or (n1 is not None and n2 != n1[::-1]):
                print("%s: read back and written, the triangles are not the file's in reverse order" % name)
                failed = 1
            a_path, b_path = (second, fourth) if name in NOT_UNIT else (first, third)
            with open(a_path, "rb") as a, open(b_path, "rb") as b:
                if a.read() != b.read():
                    print("%s: two rounds of reading and writing change the file's bytes" % name)
                    failed = 1
        compact = judges.make(bindir, examples, work, judges.CASES, "glbc")
        for name, written in compact.items():
            path = written + ".glb"  # (read by its name's ending)
            os.rename(written, path)
            r = subprocess.run([recode, path, "-oraw"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            got = [[float(x) for x in line.split()] for line in r.stdout.decode().splitlines()]
            want = [[c for p in t for c in p] for t in mesh_of(files[name])[0][::-1]]
            if r.returncode != 0 or len(got) != len(want):
                print("%s: the compact glb reads as %d triangles (status %d), the glb as %d"
                      % (name, len(got), r.returncode, len(want)))
                failed = 1
                continue
            corners = [tuple(t[k:k + 3]) for t in want for k in (0, 3, 6)]
            finite = [p for p in corners if all(math.isfinite(c) for c in p)]
            if not finite:
                continue
            size = max(max(p[i] for p in finite) - min(p[i] for p in finite) for i in range(3))
            step = 2 * size / (1 << 14)
            if got and outside_readers.near_all([tuple(t[k:k + 3]) for t in got for k in (0, 3, 6)], finite, step):
                print("%s: the compact glb's corners are not within the quantization step of the glb's" % name)
                failed = 1
        return failed
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
