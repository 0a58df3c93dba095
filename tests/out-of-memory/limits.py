"""Every program under an address-space limit, on an input that needs more
memory than the limit leaves: it must end with "Out of memory" as the last
line of standard error and status 1, never an abort.  A run of the same
program on a small input must succeed under the same limit, so that it is
the input that ran out of room, not the program's start.

    limits.py BIN_DIR
"""

import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

LIMIT = 32 << 20  # bytes of address space
TIMEOUT = 60
MESSAGE = b"Out of memory\n"

# program, a run whose input needs more than LIMIT, a run that fits in it
ROWS = [
    ("tarvorecode", "grid.raw", "small.raw"),  # the mesh store, reading RAW
    ("tarvorecode", "grid.obj", "small.obj"),  # the OBJ reader's vertex table
    ("tarvorecode", "grid.stl", "small.stl"),  # binary STL: the node registry
    ("tarvorecode", "grid.ply", "small.ply"),  # binary PLY: the vertices' nodes
    ("tarvorelax", "grid.raw -s 2 -n", "small.raw -s 2 -n"),
    ("tarvoweather", "grid.raw -e 0.001 -s 2", "small.raw -e 0.001 -s 2"),
    ("tarvoglyph", "grid.raw", "small.raw"),
    ("tarvoimage", "grid.raw", "small.raw"),
    ("tarvoimage", "small.raw -r 8192 -opng", "small.raw -r 64 -opng"),  # the picture's grid and rows
    ("tarvofractal", "small.raw -d 10", "small.raw -d 2"),  # 4^10 times the triangles
    ("tarvoclip", "token.raw -x 0", "small.raw -x 0"),  # one token of 40 MB
    ("tarvoreduce", "grid.raw -l 3 -n -oglb", "small.raw -l 3 -n -oglb"),  # the levels and their glb
]


def grid_triangles(n):
    """Two triangles per cell of an n by n grid of heights."""
    for i in range(n):
        for j in range(n):
            a, b = (i, j, (i * j) % 7), (i + 1, j, ((i + 1) * j) % 7)
            c, d = (i, j + 1, (i * (j + 1)) % 7), (i + 1, j + 1, ((i + 1) * (j + 1)) % 7)
            yield a, b, d
            yield a, d, c


def write_inputs(folder):
    def put(name, text):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)

    # 512 x 512 cells: half a million triangles, well above the limit in
    # every program that holds the mesh
    n = 512
    put("grid.raw", "".join("%d %d %d %d %d %d %d %d %d\n" % (a + b + c) for a, b, c in grid_triangles(n)))
    verts = "".join("v %d %d %d\n" % (i, j, (i * j) % 7) for i in range(n + 1) for j in range(n + 1))
    faces = []
    for i in range(n):
        for j in range(n):
            a, b = i * (n + 1) + j + 1, (i + 1) * (n + 1) + j + 1
            faces.append("f %d %d %d\nf %d %d %d\n" % (a, b, b + 1, a, b + 1, a + 1))
    put("grid.obj", verts + "".join(faces))
    small = list(grid_triangles(2))
    put("small.raw", "".join("%d %d %d %d %d %d %d %d %d\n" % (a + b + c) for a, b, c in small))
    put("small.obj", "v 0 0 0\nv 1 0 0\nv 0 1 1\nv 1 1 0\nf 1 2 4\nf 1 4 3\n")
    put("token.raw", "1" * (40 << 20))

    def put_bytes(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    def stl(tris):
        tris = list(tris)
        return b"".ljust(80, b" ") + struct.pack("<I", len(tris)) + b"".join(
            struct.pack("<12f", 0, 0, 0, *(x for p in t for x in p)) + b"\0\0" for t in tris)

    def ply(side, tris):
        vertices = [(i, j, (i * j) % 7) for i in range(side + 1) for j in range(side + 1)]
        head = ("ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                "property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n"
                % (len(vertices), len(tris)))
        return head.encode() + b"".join(struct.pack("<3f", *v) for v in vertices) + b"".join(
            struct.pack("<B3i", 3, *t) for t in tris)

    def ply_faces(side):
        for i in range(side):
            for j in range(side):
                a, b = i * (side + 1) + j, (i + 1) * (side + 1) + j
                yield a, b, b + 1
                yield a, b + 1, a + 1

    put_bytes("grid.stl", stl(grid_triangles(n)))
    put_bytes("small.stl", stl(small))
    put_bytes("grid.ply", ply(n, list(ply_faces(n))))
    put_bytes("small.ply", ply(2, list(ply_faces(2))))


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT, LIMIT))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run(bin_dir, folder, prog, args, env=None):
    cmd = [os.path.join(bin_dir, prog)] + args.split()
    try:
        p = subprocess.run(cmd, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, preexec_fn=limit_memory, timeout=TIMEOUT, env=env)
    except subprocess.TimeoutExpired:
        return None, b"", b""
    return p.returncode, p.stdout, p.stderr


def describe(status):
    if status is None:
        return "no end within %d s" % TIMEOUT
    return "killed by signal %d" % -status if status < 0 else "status %d" % status


def tail(err):
    return err[-300:].decode("latin-1")


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="tarvo-oom.")
    failures = 0
    try:
        write_inputs(folder)
        for prog, big, small in ROWS:
            cmd = prog + " " + big
            status, out, err = run(bin_dir, folder, prog, big)
            problems = []
            if status != 1:
                problems.append(describe(status) + ", expected status 1")
            if not err.endswith(MESSAGE) or err.count(MESSAGE) != 1 or b"terminate" in err:
                problems.append("standard error does not end with one %r:\n%s" % (MESSAGE, tail(err)))
            if out:
                problems.append("%d bytes on standard output" % len(out))
            # The run that must fit takes two threads: with every core's thread
            # stack and allocator arena asking for room at once, how much of
            # the limit a tiny mesh leaves depends on how the threads' first
            # allocations happen to meet, not on the input.
            small_status, _, small_err = run(bin_dir, folder, prog, small, dict(os.environ, TARVO_THREADS="2"))
            if small_status != 0:
                problems.append("under the same limit, %s %s gives %s:\n%s"
                                % (prog, small, describe(small_status), tail(small_err)))
            if problems:
                failures += 1
                print("FAIL  %s\n      %s" % (cmd, "\n      ".join(p.replace("\n", "\n      ") for p in problems)))
            else:
                print("ok    %s" % cmd)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("%d rows, %d fail" % (len(ROWS), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
