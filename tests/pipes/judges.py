"""Standard input ("-") against named files.

    judges.py same-output BIN_DIR SOURCE_DIR
        every program that reads meshes, on an input of every format it reads,
        run as `prog - ARGS < FILE` and as `cat FILE | prog - ARGS`, must give
        the standard output and status of `prog FILE ARGS`, and the same
        standard error with the file's name replaced by "standard input";
    judges.py chains BIN_DIR SOURCE_DIR
        chains of four programs joined by pipes must give the bytes of the
        same chains through files;
    judges.py gmsh-pipe BIN_DIR
        gmsh writing MSH into a pipe read by tarvorecode gives what its file
        gives (skipped without gmsh);
    judges.py clip-memory BIN_DIR [--sanitized]
        tarvoclip reading a large stream from a pipe keeps the peak memory it
        has on a small one.
"""

import os
import shutil
import subprocess
import sys
import tempfile

STDIN_NAME = "standard input"
TIME = "/usr/bin/time"


def run(argv, cwd, stdin=None, data=None):
    p = subprocess.run(argv, cwd=cwd, stdin=stdin, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout, p.stderr


def make_inputs(bin_dir, source_dir, work):
    """The fixtures, one per input format, made from the bundled meshes."""
    def prog(name):
        return os.path.join(bin_dir, name)

    def write(name, argv):
        status, out, err = run(argv, work)
        if status != 0:
            raise SystemExit("making %s failed: %s" % (name, err.decode()))
        with open(os.path.join(work, name), "wb") as f:
            f.write(out)

    shutil.copy(os.path.join(source_dir, "examples", "icosahedron.raw"), os.path.join(work, "ico.raw"))
    shutil.copy(os.path.join(source_dir, "examples", "valley.raw"), os.path.join(work, "valley.raw"))
    shutil.copy(os.path.join(source_dir, "tests", "formats", "fixtures", "gmsh_sphere.msh"),
                os.path.join(work, "sphere.msh"))
    # TIN and OBJ with normals, and a RAW of split triangles and a header
    write("stone.tin", [prog("tarvorelax"), "ico.raw", "-n", "-otin"])
    write("stone.obj", [prog("tarvorelax"), "valley.raw", "-n", "-oobj"])
    write("scene.rad", [prog("tarvorecode"), "ico.raw", "-orad"])
    with open(os.path.join(work, "ico.raw")) as f:
        numbers = f.read().split()
    with open(os.path.join(work, "split.raw"), "w") as f:
        f.write("icosahedron, one corner per line\n# (a RAW record may span lines)\n")
        for i in range(0, len(numbers), 3):
            f.write(" ".join(numbers[i:i + 3]) + "\n")


# Program, arguments after the input name, the inputs it reads.
MESH_INPUTS = ("ico.raw", "split.raw", "stone.tin", "stone.obj", "sphere.msh")
RUNS = [
    ("tarvorecode", ["-s", "2"], MESH_INPUTS),
    ("tarvorecode", ["-otin"], MESH_INPUTS),
    ("tarvofractal", ["-d", "2", "-seed", "7"], MESH_INPUTS),
    ("tarvorelax", ["-s", "2", "-n"], MESH_INPUTS),
    ("tarvorelax", ["-i", "-a", "30", "-otin"], ("stone.obj", "stone.tin")),
    ("tarvoweather", ["-e", "0.001", "-s", "2"], MESH_INPUTS),
    ("tarvoweather", ["-s", "1", "-orad"], ("valley.raw",)),
    ("tarvoglyph", ["-s", "0.5"], MESH_INPUTS),
    ("tarvoglyph", ["-c", "-da", "3"], ("stone.obj",)),
    ("tarvoimage", ["-r", "48"], MESH_INPUTS),
    ("tarvoimage", ["-v", "-r", "40", "-opng"], ("ico.raw", "sphere.msh")),
    ("tarvoclip", ["-x", "0"], ("ico.raw", "stone.tin", "scene.rad")),
    ("tarvoclip", ["-z", "0", "-e", "-otin"], ("stone.tin",)),
    ("tarvoclip", ["-y", "0", "-orad"], ("scene.rad", "ico.raw")),
]


def same_output(bin_dir, source_dir):
    work = tempfile.mkdtemp(prefix="tarvo-pipes.")
    failures = 0
    try:
        make_inputs(bin_dir, source_dir, work)
        for prog, args, inputs in RUNS:
            exe = os.path.join(bin_dir, prog)
            for name in inputs:
                status, out, err = run([exe, name] + args, work)
                if status != 0 or not out:
                    print("FAIL  %s %s %s: the named run itself failed (%d)" % (prog, name, " ".join(args), status))
                    failures += 1
                    continue
                want_err = err.replace(name.encode(), STDIN_NAME.encode())
                with open(os.path.join(work, name), "rb") as f:
                    data = f.read()
                for how in ("redirect", "pipe"):
                    if how == "redirect":
                        with open(os.path.join(work, name), "rb") as f:
                            got = run([exe, "-"] + args, work, stdin=f)
                    else:
                        got = run([exe, "-"] + args, work, data=data)
                    label = "%s - %s, %s from %s" % (prog, " ".join(args), how, name)
                    problems = []
                    if got[0] != status:
                        problems.append("status %d, expected %d" % (got[0], status))
                    if got[1] != out:
                        problems.append("standard output differs (%d bytes, expected %d)" % (len(got[1]), len(out)))
                    if got[2] != want_err:
                        problems.append("standard error differs:\n%s\nexpected:\n%s"
                                        % (got[2].decode(errors="replace")[-400:],
                                           want_err.decode(errors="replace")[-400:]))
                    if problems:
                        failures += 1
                        print("FAIL  %s\n      %s" % (label, "\n      ".join(problems)))
                    else:
                        print("ok    %s" % label)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


# Chains of four programs: (the chain through pipes, the same through files).
CHAINS = [
    ("tarvofractal ico.raw -d 3 -seed 2 | tarvorelax - -s 2 -n | tarvorecode - -otin | tarvoimage - -r 64",
     "tarvofractal ico.raw -d 3 -seed 2 > a.raw; tarvorelax a.raw -s 2 -n > b.tin;"
     " tarvorecode b.tin -otin > c.tin; tarvoimage c.tin -r 64"),
    ("tarvofractal valley.raw -d 2 -ce -seed 5 | tarvoweather - -e 0.001 -s 2 | tarvoclip - -x 1 +x 12 | "
     "tarvoglyph - -s 2",
     "tarvofractal valley.raw -d 2 -ce -seed 5 > a.raw; tarvoweather a.raw -e 0.001 -s 2 > b.raw;"
     " tarvoclip b.raw -x 1 +x 12 > c.raw; tarvoglyph c.raw -s 2"),
    ("tarvorecode sphere.msh -oobj | tarvorelax - -i -a 40 -oobj | tarvofractal - -d 1 -seed 9 | "
     "tarvoclip - -z 0 -otin",
     "tarvorecode sphere.msh -oobj > a.obj; tarvorelax a.obj -i -a 40 -oobj > b.obj;"
     " tarvofractal b.obj -d 1 -seed 9 > c.raw; tarvoclip c.raw -z 0 -otin"),
    ("cat stone.tin | tarvoclip - -x 0 -otin | tarvorelax - -s 1 -otin | tarvorecode - -s 1 1 3 -opov",
     "tarvoclip stone.tin -x 0 -otin > a.tin; tarvorelax a.tin -s 1 -otin > b.tin;"
     " tarvorecode b.tin -s 1 1 3 -opov"),
    # Standard input that the shell has begun to read is read from where it
    # stands, as a file (in place) and as a stream.
    ("{ read -r first; tarvorecode - -s 2; } < ico.raw", "tail -n +2 ico.raw > rest.raw; tarvorecode rest.raw -s 2"),
    ("{ read -r first; tarvoclip - -x 0; } < ico.raw", "tail -n +2 ico.raw > rest.raw; tarvoclip rest.raw -x 0"),
    ("cat ico.raw | { read -r first; tarvorecode - -s 2; }",
     "tail -n +2 ico.raw > rest.raw; tarvorecode rest.raw -s 2"),
]


def chains(bin_dir, source_dir):
    work = tempfile.mkdtemp(prefix="tarvo-chains.")
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    failures = 0
    try:
        make_inputs(bin_dir, source_dir, work)
        for piped, through_files in CHAINS:
            outs = []
            for cmd in (piped, through_files):
                p = subprocess.run(["sh", "-c", "set -e; " + cmd], cwd=work, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
                outs.append((p.returncode, p.stdout))
            if outs[0] != outs[1] or outs[0][0] != 0 or not outs[0][1]:
                failures += 1
                print("FAIL  %s\n      status %d, %d bytes; through files status %d, %d bytes"
                      % (piped, outs[0][0], len(outs[0][1]), outs[1][0], len(outs[1][1])))
            else:
                print("ok    %s" % piped)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


def clip_peak_kb(bin_dir, work, megabytes):
    """Peak resident memory (KB, as /usr/bin/time measures it) of tarvoclip
    trimming a RAW stream of about `megabytes` MB from a pipe, the triangles
    it was sent, and its standard error."""
    line = b"0.125 -0.5 0.25 -1.5 2.25 0.5 0.75 1.125 -2.5\n"
    block = line * ((1 << 20) // len(line))
    report = os.path.join(work, "peak")
    p = subprocess.Popen([TIME, "-f", "%M", "-o", report, os.path.join(bin_dir, "tarvoclip"), "-", "-x", "0"],
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    written = 0
    while written < megabytes << 20:
        p.stdin.write(block)
        written += len(block)
    p.stdin.close()
    err = p.stderr.read()
    if p.wait() != 0:
        raise SystemExit("tarvoclip failed (%d): %s" % (p.returncode, err[-300:].decode(errors="replace")))
    with open(report) as f:
        return int(f.read().split()[-1]), written // len(line), err


def clip_memory(bin_dir, sanitized):
    if not os.access(TIME, os.X_OK):
        print("skipped: no %s" % TIME)
        return 77
    work = tempfile.mkdtemp(prefix="tarvo-clip-memory.")
    try:
        # The smaller stream already fills two of the rounds that the
        # threads trim block by block, so both runs use every buffer.
        small_kb, _, _ = clip_peak_kb(bin_dir, work, 8)
        big_kb, tris, err = clip_peak_kb(bin_dir, work, 48)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("tarvoclip from a pipe: 8 MB peak %d KB, 48 MB (%d triangles) peak %d KB" % (small_kb, tris, big_kb))
    ok = True
    if ("Read %d triangles, wrote " % tris).encode() not in err:
        print("FAIL  the count line does not report %d triangles read" % tris)
        ok = False
    # The stream is six times larger; the memory may not grow with it.
    if big_kb - small_kb > 1024:
        print("FAIL  peak memory grew by %d KB" % (big_kb - small_kb))
        ok = False
    limit = 256 << 10 if sanitized else 16 << 10
    if big_kb > limit:
        print("FAIL  peak memory %d KB, above %d KB" % (big_kb, limit))
        ok = False
    return 0 if ok else 1


GMSH_SPHERE = 'SetFactory("OpenCASCADE");\nSphere(1) = {0, 0, 0, 1};\nMesh.CharacteristicLengthMax = 0.3;\n'


def gmsh_pipe(bin_dir):
    """gmsh writing version-1 MSH into a pipe, read by tarvorecode as
    standard input, gives what the file gmsh writes gives."""
    if shutil.which("gmsh") is None:
        print("skipped: gmsh is not installed")
        return 77
    work = tempfile.mkdtemp(prefix="tarvo-gmsh-pipe.")
    recode = os.path.join(bin_dir, "tarvorecode")
    try:
        with open(os.path.join(work, "sphere.geo"), "w") as f:
            f.write(GMSH_SPHERE)
        gmsh = ["gmsh", "-2", "sphere.geo", "-format", "msh1", "-v", "0", "-o"]
        subprocess.run(gmsh + ["sphere.msh"], cwd=work, check=True, stdout=subprocess.DEVNULL)
        named = run([recode, "sphere.msh"], work)
        p = subprocess.run("%s /dev/stdout | '%s' -" % (" ".join(gmsh), recode), shell=True, cwd=work,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        piped = (p.returncode, p.stdout, p.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    want = (named[0], named[1], named[2].replace(b"sphere.msh", STDIN_NAME.encode()))
    if piped != want or named[0] != 0 or b" tris\n" not in named[2]:
        print("FAIL  gmsh | tarvorecode -: status %d, %d bytes; from the file status %d, %d bytes\n%s"
              % (piped[0], len(piped[1]), named[0], len(named[1]), piped[2].decode(errors="replace")[-300:]))
        return 1
    print("ok    gmsh ... -o /dev/stdout | tarvorecode -: %s" % named[2].decode().splitlines()[0])
    return 0


def main():
    what, bin_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    if what == "same-output":
        return same_output(bin_dir, os.path.abspath(sys.argv[3]))
    if what == "chains":
        return chains(bin_dir, os.path.abspath(sys.argv[3]))
    if what == "gmsh-pipe":
        return gmsh_pipe(bin_dir)
    if what == "clip-memory":
        return clip_memory(bin_dir, "--sanitized" in sys.argv[3:])
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
