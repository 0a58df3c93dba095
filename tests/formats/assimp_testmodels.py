#!/usr/bin/python3
"""Every OBJ file of Debian's assimp-testmodels (real files written by many
tools: quads, a 66-corner polygon, a 936-corner line, lines and points,
UTF-16, CRLF, malformed references) read by tarvorecode (simple build) and
by tarvorelax -a 30 (connectivity build, corner normals, OBJ output): the
status and triangle count of the table below, the OBJ output holding that
many faces.  Where assimp is installed, its triangle count (its triangulated
meshes of type "triangle") is checked against the table's as well.  Run it
with a sanitizer build to catch any read outside the reader's tables.
    assimp_testmodels.py BIN_DIR"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
BELOW_1 = "ERROR (read_obj): node index in file is <1\nQuitting."
OUT_OF_RANGE = "ERROR (read_obj): node index in file is out of range\nQuitting."

# file (under /usr/share/assimp/models), status, our triangles or the error
# message, assimp's triangles (None: assimp rejects the file or finds no
# triangle), and why the two differ where they do.
TABLE = [
    ("OBJ/WusonOBJ.obj", 0, 3732, 3732, ""),
    ("OBJ/box.obj", 0, 12, 12, ""),
    ("OBJ/box_UTF16BE.obj", 0, 0, None,
     "UTF-16: a NUL byte before every character, so no line begins with \"v\" or \"f\"; assimp rejects it"),
    ("OBJ/box_longline.obj", 0, 944, 478,
     "a face of 936 corners 1 2 3 4 1 2 3 4 ...: 466 of its fan triangles repeat the first corner, which "
     "assimp makes lines (944 faces in all) and we keep as triangles"),
    ("OBJ/box_mat_with_spaces.obj", 0, 12, 12, ""),
    ("OBJ/box_without_lineending.obj", 0, 12, 12, ""),
    ("OBJ/concave_polygon.obj", 0, 64, 64,
     "one concave 66-corner polygon: the same count, but assimp cuts it into ears and we into a fan"),
    ("OBJ/cube_mtllib_after_g.obj", 0, 12, 12, ""),
    ("OBJ/cube_usemtl.obj", 0, 12, 12, ""),
    ("OBJ/cube_with_vertexcolors.obj", 0, 12, 12, ""),
    ("OBJ/cube_with_vertexcolors_uni.obj", 0, 12, 12, ""),
    ("OBJ/empty_mat.obj", 0, 256, 256, ""),
    ("OBJ/multiple_spaces.obj", 0, 1, 1, ""),
    ("OBJ/number_formats.obj", 0, 1, 1, ""),
    ("OBJ/point_cloud.obj", 0, 0, None, "vertices only; assimp rejects a file without faces"),
    ("OBJ/regr01.obj", 0, 2710, 2710, ""),
    ("OBJ/regr_3429812.obj", 0, 4, 4, ""),
    ("OBJ/space_in_material_name.obj", 0, 64, 64, ""),
    ("OBJ/spider.obj", 0, 1368, 1312,
     "56 triangles whose corners share positions (28 with two, 28 with one distinct point): assimp makes "
     "lines of the first and drops the others, we keep them as triangles with a repeated node"),
    ("OBJ/testline.obj", 0, 0, None, "\"l\" lines only, which we skip and assimp reads as lines"),
    ("OBJ/testmixed.obj", 0, 12, 12, "assimp also reads its \"l\" and \"p\" lines as lines and points"),
    ("OBJ/testpoints.obj", 0, 0, None, "\"p\" lines only, which we skip and assimp reads as points"),
    ("invalid/empty.obj", 0, 0, None, "an empty file; assimp rejects it"),
    ("invalid/malformed.obj", 1, OUT_OF_RANGE, None,
     "its first face names vertex 12 of 8; assimp rejects the file as well"),
    ("invalid/malformed2.obj", 1, BELOW_1, 10,
     "an empty \"f\" line takes the next line's \"f\" as its first reference (vertex 0); assimp skips the "
     "empty face and reads the five quads after it"),
]
MODELS = "/usr/share/assimp/models/"


def installed_objs():
    run = subprocess.run(["dpkg", "-L", "assimp-testmodels"], capture_output=True, text=True)
    if run.returncode != 0:
        return None
    return sorted(p[len(MODELS):] for p in run.stdout.split() if p.endswith(".obj") and p.startswith(MODELS))


def assimp_triangles(path):
    """assimp's triangle count: the faces of its meshes of type triangle."""
    info = subprocess.run(["assimp", "info", path], capture_output=True, text=True).stdout
    if "Importing file ...                   OK" not in info:
        return None
    counts = [int(m) for m in re.findall(r"^\s+\d+ \(.*\): \[\d+ / \d+ / (\d+) \| triangle\]$", info, re.M)]
    return sum(counts) if counts else None


def check_run(program, args, work, status, expected, name):
    """Runs one program on one file; returns a list of faults."""
    run = subprocess.run([program] + args, cwd=work, capture_output=True)
    err = run.stderr.decode("latin-1")
    faults = []
    if run.returncode != status:
        faults.append("status %d, expected %d" % (run.returncode, status))
    if isinstance(expected, int):
        tris = re.findall(r"(\d+) tris\n", err)
        if tris != [str(expected)]:
            faults.append("read %s triangles, expected %d" % (tris, expected))
        faces = sum(1 for line in run.stdout.split(b"\n") if line.startswith(b"f "))
        if faces != expected:
            faults.append("wrote %d faces, expected %d" % (faces, expected))
    elif not err.endswith("Opening file %s...%s" % (name, expected)):
        faults.append("stderr ends %r" % err[-120:])
    return faults


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    files = installed_objs()
    if files is None:
        print("assimp-testmodels is not installed")
        return SKIP
    have_assimp = shutil.which("assimp") is not None
    table = {name: (status, expected, theirs, why) for name, status, expected, theirs, why in TABLE}
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for rel in files:
            # A copy under a short name: the messages quote the name.
            name = os.path.basename(rel)
            shutil.copy(MODELS + rel, os.path.join(work, name))
            if rel not in table:
                print("%s: not in the table" % rel)
                failed += 1
                continue
            status, expected, theirs, why = table[rel]
            faults = []
            for program, args in (("tarvorecode", [name, "-oobj"]), ("tarvorelax", [name, "-a", "30", "-oobj"])):
                faults += ["%s: %s" % (program, f)
                           for f in check_run(os.path.join(bin_dir, program), args, work, status, expected, name)]
            if have_assimp:
                got = assimp_triangles(os.path.join(work, name))
                if got != theirs:
                    faults.append("assimp finds %s triangles, the table says %s" % (got, theirs))
            ours = expected if isinstance(expected, int) else "error"
            print("%-36s %-6s assimp %-5s %s" % (rel, ours, theirs, why))
            for f in faults:
                print("  FAIL " + f)
            failed += bool(faults)
    for rel in sorted(set(table) - set(files)):
        print("%s: in the table but not installed" % rel)
    print("%d of %d files read as expected" % (len(files) - failed, len(files)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
