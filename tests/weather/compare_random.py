#!/usr/bin/python3
"""Runs tarvoweather on random terrains and compares standard output,
standard error and the exit status byte for byte with the literal model in
flow_model.py (which walks every downstream chain node by node).

The terrains are small grids of several kinds: noise, noise on a few levels
(many equal heights), winding valleys with noise (long chains), terraces and
flat ground; cells are split along either diagonal, some triangles are turned
to face down, and the triangles are shuffled.  Each terrain is run with one
of 1, 2 and 3 threads and the default number, in turn: with more than one,
the pits of a pass are raised side by side where no two of them are
neighbours, and the model raises them one by one.

usage: compare_random.py TARVOWEATHER [COUNT]
"""
import math
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flow_model  # noqa: E402


def height(kind, rng, x, y, nx, ny, phase):
    if kind == "noise":
        return rng.uniform(0, 1)
    if kind == "levels":
        return rng.choice([0.0, 0.25, 0.5])
    if kind == "valley":
        centre = ny / 2 + 1.5 * math.sin(x * 0.7 + phase)
        return 0.3 * abs(y - centre) + 0.05 * x + rng.uniform(0, 0.08)
    if kind == "terraces":
        return math.floor((x + y) / 3) * 0.5 + rng.choice([0.0, 0.0, 0.1])
    return 0.5  # flat


def terrain(rng):
    kind = rng.choice(["noise", "levels", "valley", "valley", "terraces", "flat"])
    nx, ny = rng.randint(2, 11), rng.randint(2, 11)
    phase = rng.uniform(0, 6)
    z = [[height(kind, rng, x, y, nx, ny, phase) for x in range(nx)] for y in range(ny)]
    down_share = rng.choice([0.0, 0.0, 0.1, 1.0])
    tris = []
    for y in range(ny - 1):
        for x in range(nx - 1):
            p = [(x + dx, y + dy, z[y + dy][x + dx]) for dx, dy in ((0, 0), (1, 0), (1, 1), (0, 1))]
            if rng.random() < 0.5:
                pair = [(p[0], p[1], p[2]), (p[0], p[2], p[3])]
            else:
                pair = [(p[0], p[1], p[3]), (p[1], p[2], p[3])]
            for t in pair:
                if rng.random() < down_share:
                    t = (t[0], t[2], t[1])
                tris.append(t)
    rng.shuffle(tris)
    lines = ["".join("%f %f %f " % c for c in t) + "\n" for t in tris]
    return kind, "".join(lines)


OPTIONS = [
    [], ["-orad"], ["-e", "0.01", "-s", "3", "-orad"], ["-e", "0.001", "-s", "2"],
    ["-e", "-s", "1", "-orad"], ["-e", "0.05", "-orad"], ["-e", "0.02", "-s", "0", "-orad"],
]

THREADS = ["1", "2", "3", None]  # None: the default number


def main():
    prog = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 80
    rng = random.Random(7)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for case in range(count):
            kind, text = terrain(rng)
            name = os.path.join(work, "t%d.raw" % case)
            with open(name, "w") as f:
                f.write(text)
            opts = rng.choice(OPTIONS)
            argv = ["tarvoweather", name] + opts
            want_out, want_err, want_status = flow_model.run(argv)
            env = dict(os.environ)
            threads = THREADS[case % len(THREADS)]
            if threads:
                env["TARVO_THREADS"] = threads
            else:
                env.pop("TARVO_THREADS", None)
            got = subprocess.run([prog, name] + opts, capture_output=True, env=env)
            same = (got.stdout.decode() == want_out and got.stderr.decode() == want_err
                    and got.returncode == want_status)
            if not same:
                failures += 1
                print("case %d (%s, %s, threads %s) differs" % (case, kind, " ".join(opts), threads or "default"))
                kept = os.path.join(tempfile.gettempdir(), "weather-random-%d.raw" % case)
                with open(kept, "w") as f:
                    f.write(text)
                print("  terrain kept in %s" % kept)
    print("%d of %d random terrains differ" % (failures, count))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
