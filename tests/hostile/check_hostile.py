#!/usr/bin/env python3
"""Every program on meshes whose nodes carry thousands of triangles each (made
by make_hostile.py), judged against digests of the outputs of the plain
list scans, which expected.txt holds (standard output, standard error and
status of each run).

    check_hostile.py BIN_DIR [--write]

--write prints the digests of BIN_DIR's programs in the form of expected.txt.
"""
import hashlib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COUNT = 6000
KINDS = ["objfan", "rawline", "stack", "disc", "flipdisc", "spike"]

# Options of every program; F is the input file.
COMMANDS = [
    "tarvorecode F -oobj",
    "tarvorecode F -oglb",
    "tarvofractal F -d 1",
    "tarvofractal F -d 2 -seed 7 -otin",
    "tarvofractal F -3 -d 1",
    "tarvofractal F -3 -d 2 -otin",
    "tarvofractal F -sph -d 1",
    "tarvofractal F -ce -d 1 -mid",
    "tarvofractal F -d 2 -at 0.001",
    "tarvofractal F -d 2 -dt 0.01 0 0 0 -otin",
    "tarvofractal F -d 1 -gr -nb 0.1 -seed 3",
    "tarvorelax F -s",
    "tarvorelax F -s 2 -n -oobj",
    "tarvorelax F -t",
    "tarvorelax F -a -otin",
    "tarvorelax F -a 10 -oobj",
    "tarvorelax F -a 0 -otin",
    "tarvorelax F -a 100 -otin",
    "tarvorelax F -n -otin",
    "tarvorelax F -grow 0.1",
    "tarvoweather F",
    "tarvoweather F -e 0.01 -s 2",
    "tarvoclip F -s -x 0.1",
    "tarvoclip F -ma 0.01 -otin",
    "tarvoglyph F -s",
    "tarvoimage F -r 24",
    "tarvoimage F -v -r 24",
]


def input_name(kind):
    return "%s.%s" % (kind, "obj" if kind == "objfan" else "raw")


def digests(bin_dir, work):
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    for kind in KINDS:
        name = input_name(kind)
        subprocess.run([sys.executable, os.path.join(HERE, "make_hostile.py"), kind, str(COUNT), name],
                       cwd=work, check=True)
        for command in COMMANDS:
            if command.startswith("tarvoclip") and name.endswith(".obj"):
                continue
            line = command.replace("F", name)
            r = subprocess.run(line.split(), cwd=work, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=600)
            h = hashlib.sha256()
            for part in (r.stdout, r.stderr, str(r.returncode).encode()):
                h.update(hashlib.sha256(part).digest())
            yield "%s  %s" % (h.hexdigest()[:32], line)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bin_dir = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        got = list(digests(bin_dir, work))
    if "--write" in sys.argv:
        print("\n".join(got))
        return
    with open(os.path.join(HERE, "expected.txt")) as f:
        want = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    failed = 0
    for line in sorted(set(want) ^ set(got), key=lambda l: l[34:]):
        print(("missing   " if line in want else "unexpected") + "  " + line)
        failed += 1
    print("%d runs, %d differ from the list scans' outputs" % (len(got), failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
