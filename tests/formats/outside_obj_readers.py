#!/usr/bin/python3
"""Independent OBJ readers (assimp, meshio) read tarvorecode's OBJ output of
an icosahedron, with and without normals, and must find its 12 vertices and
20 faces; meshio must also find the same triangles and, where the mesh has
them, the normal of every vertex.
    outside_obj_readers.py TARVORECODE"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import meshes

SKIP = 77


def near(a, b):
    return all(abs(x - y) < 1e-6 for x, y in zip(a, b))


def with_assimp(path):
    info = subprocess.run(["assimp", "info", path], capture_output=True, text=True, check=True).stdout
    vertices = int(re.search(r"^Vertices:\s+(\d+)", info, re.M).group(1))
    faces = int(re.search(r"^Faces:\s+(\d+)", info, re.M).group(1))
    return vertices, faces


def with_meshio(path, tris, normals):
    import meshio
    m = meshio.read(path)
    cells = [c.data for c in m.cells if c.type == "triangle"]
    faces = [tuple(tuple(m.points[i]) for i in f) for block in cells for f in block]
    # Same triangles, corner order kept (reading reverses the list order).
    want = sorted(tuple(round(c, 6) for p in t for c in p) for t in tris)
    got = sorted(tuple(round(float(c), 6) for p in t for c in p) for t in faces)
    if want != got:
        sys.exit("%s: meshio finds other triangles" % path)
    if normals:
        vn = m.point_data.get("obj:vn")
        if vn is None or len(vn) != len(m.points):
            sys.exit("%s: meshio finds no normal for every vertex" % path)
        for p, n in zip(m.points, vn):
            if not near(p, n):  # the sphere's normal at p is p itself
                sys.exit("%s: vertex %s has the normal %s" % (path, p, n))
    return len(m.points), len(faces)


def main():
    recode = os.path.abspath(sys.argv[1])
    have_assimp = shutil.which("assimp") is not None
    try:
        import meshio  # noqa: F401
        have_meshio = True
    except ImportError:
        have_meshio = False
    if not have_assimp and not have_meshio:
        print("neither assimp nor meshio is installed")
        return SKIP
    tris = meshes.icosahedron()
    work = tempfile.mkdtemp()
    try:
        inputs = {"flat.raw": (meshes.raw_text(tris), False), "smooth.tin": (meshes.tin_text(tris), True)}
        for name, (text, normals) in inputs.items():
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
            out = os.path.join(work, name[:-4] + ".obj")
            with open(out, "w") as f:
                subprocess.run([recode, name, "-oobj"], cwd=work, stdout=f, stderr=subprocess.DEVNULL, check=True)
            # And once more through our own reader.
            again = os.path.join(work, name[:-4] + "_again.obj")
            with open(again, "w") as f:
                subprocess.run([recode, os.path.basename(out), "-oobj"], cwd=work, stdout=f,
                               stderr=subprocess.DEVNULL, check=True)
            for path in (out, again):
                counts = []
                if have_assimp:
                    counts.append(("assimp", with_assimp(path)))
                if have_meshio:
                    counts.append(("meshio", with_meshio(path, tris, normals)))
                for reader, (v, f) in counts:
                    print("%s reads %s: %d vertices, %d faces" % (reader, os.path.basename(path), v, f))
                    if (v, f) != (12, 20):
                        sys.exit("%s: expected 12 vertices and 20 faces" % reader)
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
