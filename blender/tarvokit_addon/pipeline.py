"""The command lines behind the add-on's stones and terrains, and running them.

Plain Python without Blender, so that the gallery script and the tests use the
very same commands as the add-on: a parameter set (a dict, as the recipes file
holds it) becomes a list of stages, each an argument list for one program;
the stages run as a pipe of processes (never through a shell), and the same
stages print as a shell pipeline with every word quoted, which is what is
stored on the object.

The first stage reads a small coarse mesh (the icosahedron, or a grid made
here) from standard input; the shell form feeds it with printf, so the stored
command line needs no file besides a heightmap.
"""

import json
import os
import shlex
import shutil
import struct
import subprocess
import tempfile
import threading

# Runs expected to make more triangles than this ask before they start.
LARGE_RUN = 1_000_000

HERE = os.path.dirname(os.path.abspath(__file__))
RECIPES_FILE = os.path.join(HERE, "recipes.json")

# The parameters of a stone and of a terrain, with their defaults (those of
# the programs where a program has one).
STONE_DEFAULTS = {
    "seed": 1,
    "levels": 4,
    "scheme": "4",          # "4" or "3": tarvofractal -4 / -3
    "stretch": [1.0, 1.0, 1.0],
    "sphere": False,        # tarvofractal -sph [radius]
    "sphere_radius": 0.0,   # 0: the farthest node's distance
    "plane": 0.1,           # -b
    "plane_exponent": 0.5,  # -be
    "normal": 0.1,          # -n
    "normal_exponent": 0.5,  # -ne
    "smooth": 0,            # tarvorelax -s passes
    "shading": "FLAT",      # FLAT, SMOOTH (-n) or SHARP (-a angle)
    "angle": 45.0,
}

TERRAIN_DEFAULTS = {
    "source": "GRID",       # GRID or HEIGHTMAP
    "profile": "VALLEY",    # the grid's shape, see PROFILES
    "cells": 8,             # grid cells along each side
    "size": 8.0,            # the grid's side length
    "relief": 2.0,          # the grid's height range
    "heightmap": "",
    "scale": [1.0, 1.0, 1.0],  # tarvorecode -s on a heightmap
    "seed": 1,
    "levels": 3,
    "clamp_edges": True,    # -ce
    "plane": 0.1,
    "normal": 0.1,
    "erode": True,
    "rate": 0.005,          # tarvoweather -e
    "steps": 8,             # tarvoweather -s
    "smooth_shading": True,  # tarvorelax -n
}


def _h_flat(u, v):
    return 0.0


def _h_slope(u, v):
    return v


def _h_valley(u, v):
    # Two slopes down to a floor along y that falls towards y = 0, so that
    # the rain gathers into one river leaving at the near edge.
    side = max(0.0, abs(2 * u - 1) - 0.2) / 0.8
    return 0.7 * side ** 1.5 + 0.3 * v


def _h_ridge(u, v):
    return (1 - abs(2 * u - 1)) * (0.7 + 0.3 * (1 - abs(2 * v - 1)))


def _h_bowl(u, v):
    return ((2 * u - 1) ** 2 + (2 * v - 1) ** 2) / 2


def _h_dome(u, v):
    return 1 - ((2 * u - 1) ** 2 + (2 * v - 1) ** 2) / 2


PROFILES = {"FLAT": _h_flat, "SLOPE": _h_slope, "VALLEY": _h_valley,
            "RIDGE": _h_ridge, "BOWL": _h_bowl, "DOME": _h_dome}

# The regular icosahedron of examples/icosahedron.raw, line for line (the
# golden ratio to six places), so that the add-on's stones and the suite's
# examples start from the same bytes.
ICOSAHEDRON = [
    "-1.000000 1.618034 0.000000 -1.618034 0.000000 1.000000 0.000000 1.000000 1.618034",
    "-1.000000 1.618034 0.000000 0.000000 1.000000 1.618034 1.000000 1.618034 0.000000",
    "-1.000000 1.618034 0.000000 1.000000 1.618034 0.000000 0.000000 1.000000 -1.618034",
    "-1.000000 1.618034 0.000000 0.000000 1.000000 -1.618034 -1.618034 0.000000 -1.000000",
    "-1.000000 1.618034 0.000000 -1.618034 0.000000 -1.000000 -1.618034 0.000000 1.000000",
    "1.000000 1.618034 0.000000 0.000000 1.000000 1.618034 1.618034 0.000000 1.000000",
    "0.000000 1.000000 1.618034 -1.618034 0.000000 1.000000 0.000000 -1.000000 1.618034",
    "-1.618034 0.000000 1.000000 -1.618034 0.000000 -1.000000 -1.000000 -1.618034 0.000000",
    "-1.618034 0.000000 -1.000000 0.000000 1.000000 -1.618034 0.000000 -1.000000 -1.618034",
    "0.000000 1.000000 -1.618034 1.000000 1.618034 0.000000 1.618034 0.000000 -1.000000",
    "1.000000 -1.618034 0.000000 1.618034 0.000000 1.000000 0.000000 -1.000000 1.618034",
    "1.000000 -1.618034 0.000000 0.000000 -1.000000 1.618034 -1.000000 -1.618034 0.000000",
    "1.000000 -1.618034 0.000000 -1.000000 -1.618034 0.000000 0.000000 -1.000000 -1.618034",
    "1.000000 -1.618034 0.000000 0.000000 -1.000000 -1.618034 1.618034 0.000000 -1.000000",
    "1.000000 -1.618034 0.000000 1.618034 0.000000 -1.000000 1.618034 0.000000 1.000000",
    "0.000000 -1.000000 1.618034 1.618034 0.000000 1.000000 0.000000 1.000000 1.618034",
    "-1.000000 -1.618034 0.000000 0.000000 -1.000000 1.618034 -1.618034 0.000000 1.000000",
    "0.000000 -1.000000 -1.618034 -1.000000 -1.618034 0.000000 -1.618034 0.000000 -1.000000",
    "1.618034 0.000000 -1.000000 0.000000 -1.000000 -1.618034 0.000000 1.000000 -1.618034",
    "1.618034 0.000000 1.000000 1.618034 0.000000 -1.000000 1.000000 1.618034 0.000000",
]


def _raw_line(points):
    return " ".join("%.6f" % c for p in points for c in p)


def icosahedron_lines():
    return list(ICOSAHEDRON)


def grid_lines(profile, cells, size, relief):
    """A square grid of cells x cells squares, two triangles each, side
    `size`, its heights relief times the profile: RAW lines."""
    h = PROFILES[profile]
    n = max(1, int(cells))
    step = size / n

    def node(i, j):
        return (i * step, j * step, relief * h(i / n, j / n))

    lines = []
    for j in range(n):
        for i in range(n):
            a, b, c, d = node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)
            lines.append(_raw_line([a, b, c]))
            lines.append(_raw_line([a, c, d]))
    return lines


def _f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def _num(x):
    """A number as a command-line word: integers without a point, others in
    the fewest digits that give the same single-precision value (Blender
    keeps its float parameters so; 0.05 stays "0.05" whether it comes from
    Blender or from the recipes file)."""
    x = float(x)
    if x == int(x) and abs(x) < 1e15:
        return str(int(x))
    for digits in range(1, 10):
        word = "%.*g" % (digits, x)
        if _f32(float(word)) == _f32(x):
            return word
    return "%.9g" % x


class Plan:
    """What to run: `stages` (argument lists, program names first), `lines`
    (the RAW text for the first stage's standard input, or None), and the
    expected number of triangles (None when unknown)."""

    def __init__(self, stages, lines, triangles):
        self.stages = stages
        self.lines = lines
        self.triangles = triangles

    def asks_first(self):
        return self.triangles is not None and self.triangles > LARGE_RUN

    def input_bytes(self):
        return ("\n".join(self.lines) + "\n").encode() if self.lines is not None else None

    def shell(self, programs=None):
        """The pipeline as a shell command line, every word quoted; programs
        maps a program's name to the path it ran from (names stay bare when
        absent)."""
        programs = programs or {}
        parts = []
        if self.lines is not None:
            parts.append("printf '%s\\n' " + " ".join(shlex.quote(l) for l in self.lines))
        for st in self.stages:
            words = [programs.get(st[0], st[0])] + st[1:]
            parts.append(" ".join(shlex.quote(w) for w in words))
        return " | ".join(parts)


def _merged(defaults, params):
    p = dict(defaults)
    for k, v in (params or {}).items():
        if k not in defaults:
            raise ValueError("unknown parameter %r" % k)
        p[k] = v
    return p


def stone_plan(params):
    p = _merged(STONE_DEFAULTS, params)
    levels = int(p["levels"])
    stages = []
    stretch = [float(s) for s in p["stretch"]]
    src = "-"
    if stretch != [1.0, 1.0, 1.0]:
        stages.append(["tarvorecode", "-", "-s"] + [_num(s) for s in stretch])
    frac = ["tarvofractal", src, "-d", str(levels), "-" + str(p["scheme"])]
    if p["sphere"]:
        frac.append("-sph")
        if float(p["sphere_radius"]) > 0:
            frac.append(_num(p["sphere_radius"]))
    frac += ["-b", _num(p["plane"]), "-be", _num(p["plane_exponent"]),
             "-n", _num(p["normal"]), "-ne", _num(p["normal_exponent"]),
             "-seed", str(int(p["seed"]))]
    stages.append(frac)
    relax = []
    if int(p["smooth"]) > 0:
        relax += ["-s", str(int(p["smooth"]))]
    if p["shading"] == "SMOOTH":
        relax.append("-n")
    elif p["shading"] == "SHARP":
        relax += ["-a", _num(p["angle"])]
    if relax:
        stages.append(["tarvorelax", "-"] + relax)
    stages[-1].append("-oglb")
    factor = 3 if str(p["scheme"]) == "3" else 4
    return Plan(stages, icosahedron_lines(), 20 * factor ** max(0, min(levels, 10)))


def _tiff_size(f, head):
    """(width, height) from a classic TIFF's first directory, or None."""
    order = {b"II": "<", b"MM": ">"}.get(head[:2])
    if not order or struct.unpack(order + "H", head[2:4])[0] != 42:
        return None
    f.seek(struct.unpack(order + "I", head[4:8])[0])
    count_bytes = f.read(2)
    if len(count_bytes) < 2:
        return None
    size = {}
    for _ in range(struct.unpack(order + "H", count_bytes)[0]):
        entry = f.read(12)
        if len(entry) < 12:
            return None
        tag, kind = struct.unpack(order + "HH", entry[:4])
        if tag in (256, 257):  # ImageWidth, ImageLength: SHORT or LONG
            size[tag] = struct.unpack(order + ("H" if kind == 3 else "I"), entry[8:10 if kind == 3 else 12])[0]
    return (size[256], size[257]) if len(size) == 2 else None


def image_size(path):
    """(width, height) of a PNG, PGM or TIFF file from its header, or None."""
    try:
        with open(path, "rb") as f:
            head = f.read(512)
            if head[:2] in (b"II", b"MM"):
                return _tiff_size(f, head)
    except (OSError, struct.error):
        return None
    if head[:8] == b"\x89PNG\r\n\x1a\n" and len(head) >= 24:
        return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
    if head[:2] in (b"P2", b"P5"):
        words = []
        for line in head[2:].split(b"\n"):
            words += line.split(b"#")[0].split()
            if len(words) >= 2:
                try:
                    return int(words[0]), int(words[1])
                except ValueError:
                    return None
    return None


def terrain_plan(params):
    p = _merged(TERRAIN_DEFAULTS, params)
    levels = int(p["levels"])
    stages = []
    lines = None
    if p["source"] == "HEIGHTMAP":
        if not p["heightmap"]:
            raise ValueError("no heightmap file chosen")
        # An absolute path never begins with "-", so a program cannot take
        # the file's name for an option.
        path = os.path.abspath(os.path.expanduser(p["heightmap"]))
        scale = [float(s) for s in p["scale"]]
        if scale != [1.0, 1.0, 1.0]:
            stages.append(["tarvorecode", path, "-s"] + [_num(s) for s in scale])
            src = "-"
        else:
            src = path
        size = image_size(path)
        base = 2 * (size[0] - 1) * (size[1] - 1) if size and min(size) > 1 else None
    else:
        lines = grid_lines(p["profile"], p["cells"], float(p["size"]), float(p["relief"]))
        src = "-"
        base = len(lines)
    frac = ["tarvofractal", src, "-d", str(levels)]
    if p["clamp_edges"]:
        frac.append("-ce")
    frac += ["-b", _num(p["plane"]), "-n", _num(p["normal"]), "-seed", str(int(p["seed"]))]
    stages.append(frac)
    if p["erode"]:
        stages.append(["tarvoweather", "-", "-e", _num(p["rate"]), "-s", str(int(p["steps"]))])
    if p["smooth_shading"]:
        stages.append(["tarvorelax", "-", "-n"])
    stages[-1].append("-oglb")
    return Plan(stages, lines, base * 4 ** max(0, min(levels, 10)) if base else None)


def defaults(kind):
    return STONE_DEFAULTS if kind == "stone" else TERRAIN_DEFAULTS


def plan(kind, params):
    return stone_plan(params) if kind == "stone" else terrain_plan(params)


def load_recipes(path=RECIPES_FILE):
    """The recipes: {"stone": [...], "terrain": [...]}, each a list of
    {"name", "label", "description", "params"}."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    return {"stone": data.get("stone", []), "terrain": data.get("terrain", [])}


def find_programs(names, folder=""):
    """Maps each program name to its path: in `folder` when given, else on
    PATH.  Raises LookupError naming the first one missing."""
    found = {}
    for name in names:
        if folder:
            path = os.path.join(os.path.expanduser(folder), name)
            path = path if os.path.isfile(path) and os.access(path, os.X_OK) else None
        else:
            path = shutil.which(name)
        if not path:
            where = "in " + folder if folder else "on PATH"
            raise LookupError("%s was not found %s: install tarvokit, or set the folder of its "
                              "programs in the add-on's preferences" % (name, where))
        found[name] = path
    return found


def error_message(name, status, stderr):
    """The message of a failed program: its ERROR lines, else the lines of a
    usage error before the usage text, else its last paragraph."""
    text = stderr.decode("utf-8", "replace")
    lines = [l.rstrip() for l in text.replace("Quitting.", "\n").splitlines()]
    picked = [l for l in lines if l.startswith("ERROR")]
    if not picked and "usage:" in lines:
        picked = [l for l in lines[:lines.index("usage:")] if l.strip()]
    if not picked:
        rest = [l for l in lines if l.strip()]
        # The last line and the lines it continues (indented lines go with
        # the line above them).
        k = len(rest) - 1
        while k > 0 and rest[k][:1].isspace():
            k -= 1
        picked = rest[k:] if rest else []
    message = " ".join(l.strip() for l in picked)
    if not message:
        message = "stopped with status %d" % status if status > 0 else "killed by signal %d" % -status
    return "%s: %s" % (name, message)


class Run:
    """The stages of a plan running as a pipe.  poll() says whether it has
    ended, progress() how far it is (0 to 1), cancel() stops it, and
    result() gives (glb bytes, None) or (None, error message)."""

    def __init__(self, plan, programs):
        self.plan = plan
        self.procs = []
        self.errs = []
        self.out = bytearray()
        self.cancelled = False
        data = plan.input_bytes()
        prev = None
        try:
            for st in plan.stages:
                err = tempfile.TemporaryFile()
                self.errs.append(err)
                stdin = prev.stdout if prev else (subprocess.PIPE if data is not None else subprocess.DEVNULL)
                proc = subprocess.Popen([programs[st[0]]] + st[1:], stdin=stdin,
                                        stdout=subprocess.PIPE, stderr=err)
                if prev:
                    prev.stdout.close()  # the next stage holds the read end
                self.procs.append(proc)
                prev = proc
        except OSError as e:
            self.cancel()
            raise LookupError("%s could not be started: %s" % (st[0], e))
        self.threads = []
        if data is not None:
            self.threads.append(threading.Thread(target=self._feed, args=(data,), daemon=True))
        self.threads.append(threading.Thread(target=self._drain, daemon=True))
        for t in self.threads:
            t.start()

    def _feed(self, data):
        try:
            self.procs[0].stdin.write(data)
        except OSError:
            pass
        finally:
            try:
                self.procs[0].stdin.close()
            except OSError:
                pass

    def _drain(self):
        out = self.procs[-1].stdout
        while True:
            block = out.read(1 << 16)
            if not block:
                break
            self.out += block
        out.close()

    def poll(self):
        return all(p.poll() is not None for p in self.procs) and not self.threads[-1].is_alive()

    def wait(self):
        for t in self.threads:
            t.join()
        for p in self.procs:
            p.wait()

    def progress(self):
        """The share of the work done: tarvofractal's levels as it reports
        them, then the later stages as each ends."""
        done = 0.0
        n = len(self.procs)
        for i, (st, p) in enumerate(zip(self.plan.stages, self.procs)):
            if p.poll() is not None:
                done += 1
            elif st[0] == "tarvofractal":
                levels = int(st[st.index("-d") + 1]) if "-d" in st else 1
                self.errs[i].seek(0)
                seen = self.errs[i].read().count(b"depth = ")
                done += min(seen, levels) / (levels + 1.0)
                break
            else:
                break
        return min(done / n, 1.0)

    def cancel(self):
        self.cancelled = True
        for p in self.procs:
            if p.poll() is None:
                p.kill()
        for p in self.procs:
            p.wait()

    def result(self):
        self.wait()
        failed = [(i, p.returncode) for i, p in enumerate(self.procs) if p.returncode != 0]
        for err in self.errs:
            err.seek(0)
        stderrs = [err.read() for err in self.errs]
        for err in self.errs:
            err.close()
        if self.cancelled:
            return None, "cancelled"
        if failed:
            # A stage that stopped on its own, before any killed by a broken pipe.
            i, status = min(failed, key=lambda f: (f[1] < 0, f[0]))
            return None, error_message(self.plan.stages[i][0], status, stderrs[i])
        if not self.out:
            return None, "%s wrote nothing" % self.plan.stages[-1][0]
        return bytes(self.out), None


def run(plan, programs):
    """Runs a plan to its end: (glb bytes, None) or (None, message)."""
    r = Run(plan, programs)
    return r.result()
