"""The bad-input matrix: every program against unreadable, empty, garbled,
cut and oversized input files, odd numbers in files and on the command
line, unknown options, options missing their values, and a standard output
that cannot be written.  Each row is a shell command, run in a folder of
generated inputs with the programs first on PATH, and its exact exit
status, standard error and standard output (or, where exact bytes are
impractical, a property of them).

    matrix.py BIN_DIR CASES_DIR [PROGRAM ...]

CASES_DIR holds the help cases, whose expected standard error is each
program's usage block.  With PROGRAM names only their rows run.
"""

import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

import model as m

PROGRAMS = ("tarvorecode", "tarvofractal", "tarvorelax", "tarvoweather", "tarvoclip", "tarvoglyph",
            "tarvoimage")
MESH_PROGRAMS = tuple(p for p in PROGRAMS if p != "tarvoclip")
# tarvoreduce's output on a mesh depends on the simplifier: its rows
# (reduce_rows) check what a run must give rather than exact bytes.
REDUCE = "tarvoreduce"
HELP_CASES = {"tarvoreduce": "reduce-help", "tarvorecode": "core-help", "tarvofractal": "fractal-help", "tarvorelax": "relax-help",
              "tarvoweather": "weather-help", "tarvoclip": "clip-help", "tarvoglyph": "glyph-help",
              "tarvoimage": "image-help"}

TIMEOUT = float(os.environ.get("TARVO_BAD_INPUT_TIMEOUT", "20"))
# Under the sanitizers a process cannot run with its address space limited.
SANITIZED = os.environ.get("TARVO_SANITIZED") == "1"
OUTPUT_LIMIT = 64 << 20  # a run that writes more is stopped (SIGXFSZ)

# Rows that show a fault not yet mended.  Each still runs: while it fails it
# is reported as known; once it passes the matrix fails until the row is
# taken off this list.
KNOWN_FAILURES = {
}


class Row:
    """A command and what it must give.  `err` and `out` are exact text, a
    compiled pattern the whole text must match, or a function of the bytes
    that returns a complaint or None."""

    def __init__(self, program, cmd, status, err, out=""):
        self.program = program
        self.cmd = cmd
        self.status = status
        self.err = err
        self.out = out


def usage_blocks(cases_dir):
    blocks = {}
    for prog, case in HELP_CASES.items():
        with open(os.path.join(cases_dir, case, "stderr")) as f:
            text = f.read()
        end = "Output is to stdout\n"
        blocks[prog] = text[:text.index(end) + len(end)]
    return blocks


# ------------------------------------------------------------------ rows

def mesh_run(prog, name, mesh):
    """Status, standard error and standard output of `prog name` (no options)
    on a file that reads as `mesh`."""
    r = m.reader_lines(name, mesh)
    n = len(mesh.tris)
    if prog == "tarvorecode":
        return 0, r + m.raw_frame(n) + m.DONE, m.raw_lines(mesh.tris)
    if prog == "tarvorelax":
        return 0, r + m.CONNECTIVITY + m.raw_frame(n) + m.DONE, m.raw_lines(mesh.tris)
    if prog == "tarvofractal":
        return 0, r + m.METHOD_3 + m.raw_frame(4 * n) + m.DONE, m.raw_output(4 * n)
    if prog == "tarvoweather":
        return 0, r + m.CONNECTIVITY + m.BASINS + m.raw_frame(n) + m.DONE, m.raw_output(n)
    if prog == "tarvoglyph":
        text, count = m.spheres(mesh.tris)
        return 0, r + "Wrote %d markers.\n" % count + m.DONE, text
    return m.image_run(r, mesh.tris)


def clip_run(name, tris):
    return 0, m.clip_tail(name, len(tris), len(tris)), m.clip_lines(tris)


READ_ERROR = re.compile(r"(ERROR \(read_(obj|msh|stl|ply|gltf)\): [^\n]*\nQuitting\.|This is a problem\. Exiting\.\n|"
                        + re.escape(m.NOTHING_TO_IMAGE) + r")\Z")
CLIP_END = re.compile(r"Read (\d+) triangles, wrote (\d+)\n\Z")
RAW_END = re.compile(r"Wrote RAW ASCII information, (\d+) triangles\nDone\.\n\Z")


def garbage_row(prog, name):
    """Garbage: the run must end in order, either with the usual last lines
    or with one of the system's read errors, and its output must be what
    those last lines report."""
    def check(status, err, out):
        text = err.decode("latin-1")
        if status == 1:
            if not READ_ERROR.search(text):
                return "status 1 without a read error message"
            return "standard output written before the error" if out else None
        if status != 0:
            return "status %d" % status
        if prog == "tarvoclip":
            end = CLIP_END.search(text)
            if not end:
                return "no count line"
            return None if out.count(b"\n") == int(end.group(2)) else "output lines differ from the count"
        if not text.endswith(m.DONE):
            return "does not end with Done."
        end = RAW_END.search(text)
        if end:
            return m.raw_output(int(end.group(1)))(out)
        return None
    return Row(prog, "%s %s" % (prog, name), None, check)


def error_line_row(prog, cmd):
    """A run that must stop with an error of its own before writing
    anything: status 1, and a message as the last line."""
    def check(status, err, out):
        lines = err.decode("latin-1").splitlines()
        if status != 1:
            return describe(status) + ", expected status 1"
        if out:
            return "%d bytes on standard output" % len(out)
        if not lines or lines[-1] in ("Done.",) or lines[-1].startswith(("Wrote ", "Opening file ")):
            return "no error message at the end"
        return None
    return Row(prog, cmd, None, check)


def file_rows():
    """Every program against every kind of input file, in each format it reads."""
    rows = []
    for prog in PROGRAMS:
        formats = m.CLIP_FORMATS if prog == "tarvoclip" else m.MESH_FORMATS
        for fmt in formats:
            for base in ("missing", "folder"):
                name = "%s.%s" % (base, fmt)
                rows.append(Row(prog, "%s %s" % (prog, name), 1, m.OPEN_FAILS % name))
            rows.append(garbage_row(prog, "noise." + fmt))
            rows.append(garbage_row(prog, "words." + fmt))
            for situation in ("empty", "high", "truncated", "long", "numbers"):
                name = "%s.%s" % (situation, fmt)
                if prog == "tarvoclip":
                    status, err, out = clip_run(name, m.CLIP_READINGS[situation][fmt])
                else:
                    reading = m.MESH_READINGS[situation][fmt]
                    if isinstance(reading, m.Failure):
                        status, err, out = reading.status, m.failure_text(name, reading), ""
                    else:
                        status, err, out = mesh_run(prog, name, reading)
                rows.append(Row(prog, "%s %s" % (prog, name), status, err, out))
    return rows


def gltf_rows():
    """glTF: every mesh program reads a glb, a .gltf with its .bin and
    both on standard input; cut, garbled and hostile files stop the run with
    the reader's message; standard input opens no buffer file."""
    rows = []
    one = m.Mesh([m.TRI_A])
    for prog in MESH_PROGRAMS:
        for name in ("one.glb", "one.gltf"):
            status, err, out = mesh_run(prog, name, one)
            rows.append(Row(prog, "%s %s" % (prog, name), status, err, out))
        status, err, out = mesh_run(prog, "one.glb", one)
        rows.append(Row(prog, "cat one.glb | %s -" % prog, status, as_standard_input("one.glb", err), out))
        rows.append(Row(prog, "cat one.gltf | %s -" % prog, 1,
                        m.failure_text(m.STDIN_NAME, m.gltf_failure(m.STDIN_NAME, m.GLTF_STDIN_FILE))))
        for name, message in m.GLTF_FAILURES.items():
            rows.append(Row(prog, "%s %s" % (prog, name), 1, m.failure_text(name, m.gltf_failure(name, message))))
        for name in ("noise.glb", "high.glb", "words.gltf"):
            rows.append(garbage_row(prog, name))
        for base in ("missing", "folder"):
            rows.append(Row(prog, "%s %s.glb" % (prog, base), 1, m.OPEN_FAILS % (base + ".glb")))
    return rows


def reading_rows():
    """Files whose reading is particular to one format or one program."""
    numbers = m.MESH_READINGS["numbers"]["raw"]
    r = m.reader_lines("numbers.raw", numbers)
    tris = numbers.tris
    argv = ["tarvorecode", "numbers.raw", "-oobj"]
    frame = "Writing triangles to stdout\nWrote %s ASCII information, 2 triangles\n" + m.DONE
    clip_tin = m.CLIP_READINGS["numbers"]["tin"]
    cut = m.MESH_READINGS["truncated"]["raw"]
    return [
        # the writers print extreme numbers as their conversions do
        Row("tarvorecode", "tarvorecode numbers.tin -otin", 0,
            m.reader_lines("numbers.tin", m.MESH_READINGS["numbers"]["tin"]) + frame % "TIN",
            m.tin_lines(tris, m.MESH_READINGS["numbers"]["tin"].normals)),
        Row("tarvorecode", " ".join(argv), 0,
            r + "Writing triangles in Wavefront .obj format to stdout\n"
            "Wrote Wavefront ASCII information, 2 triangles\n" + m.DONE, m.obj_text(tris, argv)),
        Row("tarvorecode", "tarvorecode numbers.raw -orad", 0, r + frame % "Radiance", m.scene_polygons(tris)),
        Row("tarvorecode", "tarvorecode numbers.raw -opov", 0, r + frame % "POV", m.pov_text(tris)),
        Row("tarvorecode", "tarvorecode numbers.raw -orib", 0, r + frame % "RIB", m.rib_text(tris)),
        # the binary writers: normals of triangles whose cross product
        # overflows or is not a number are 0 0 0, numbers beyond the float
        # range are infinities in STL, the doubles and the TIN normals of
        # PLY are kept (the triangle without normals gets 0 0 0)
        Row("tarvorecode", "tarvorecode numbers.raw -ostl", 0,
            r + "Writing triangles to stdout\nWrote binary STL information, 2 triangles\n" + m.DONE, m.stl_bytes(tris)),
        Row("tarvorecode", "tarvorecode numbers.raw -oply", 0,
            r + "Writing triangles to stdout\nWrote binary PLY information, 2 triangles\n" + m.DONE,
            m.ply_bytes(tris, ["tarvorecode", "numbers.raw", "-oply"])),
        Row("tarvorecode", "tarvorecode numbers.tin -oply", 0,
            m.reader_lines("numbers.tin", m.MESH_READINGS["numbers"]["tin"])
            + "Writing triangles to stdout\nWrote binary PLY information, 2 triangles\n" + m.DONE,
            m.ply_bytes(tris, ["tarvorecode", "numbers.tin", "-oply"], m.MESH_READINGS["numbers"]["tin"].normals)),
        # an element section shorter than its count stops the run: a cut file
        # does not pass for a smaller mesh
        Row("tarvorecode", "tarvorecode cut-at-line.msh", 1,
            "Opening file cut-at-line.msh...ERROR (read_msh): element section holds fewer elements than its count\n"
            "Quitting."),
        # a node that no triangle uses has no neighbour to drain to
        Row("tarvoweather", "tarvoweather lonely.msh", 1,
            "Opening file lonely.msh...1 tris\n" + m.CONNECTIVITY + "Filling basins."
            "Node at x=0.000000 has no adjacent nodes set.\nThis is a problem. Exiting.\n"),
        # tarvoclip keeps the normal line of a triangle unchanged
        Row("tarvoclip", "tarvoclip numbers.tin -otin", 0, m.clip_tail("numbers.tin", 4, 4),
            "".join((m.CLIP_NORMAL_LINES[("numbers", i)] + "\n" if ("numbers", i) in m.CLIP_NORMAL_LINES else "")
                    + "t " + m.clip_lines([t]) for i, t in enumerate(clip_tin))),
        Row("tarvorecode", "tarvorecode comment.raw", 0, m.reader_lines("comment.raw", cut) + m.raw_frame(1) + m.DONE,
            m.raw_lines([m.TRI_A])),
        Row("tarvoclip", "tarvoclip comment.raw", 0, m.clip_tail("comment.raw", 1, 1), m.clip_lines([m.TRI_A])),
        Row("tarvorecode", "tarvorecode longnormal.tin -otin", 0,
            m.reader_lines("longnormal.tin", m.Mesh([m.TRI_A], prescanned=1, extra_dots=1))
            + "Writing triangles to stdout\nWrote TIN ASCII information, 1 triangles\n" + m.DONE,
            m.tin_lines([m.TRI_A], {0: ((m.LONG_VALUE, 0, 0), (0, 0, 1), (0, 0, 1))})),
        Row("tarvoclip", "tarvoclip longnormal.tin -otin", 0, m.clip_tail("longnormal.tin", 1, 1),
            m.LONG_NORMAL + "\nt " + m.clip_lines([m.TRI_A])),
        Row("tarvoclip", "tarvoclip truncated.tin -otin", 0, m.clip_tail("truncated.tin", 1, 1),
            m.TIN_A_NORMAL + "\nt " + m.clip_lines([m.TRI_A])),
    ]


def reference_rows():
    """Node references and counts beyond the range of int are out of range;
    a number really below 1 keeps its message.  gmsh's later MSH formats
    are named.  Non-finite PLY vertices: unused ones are no error."""
    out_of_range = "ERROR (read_%s): node index in file is out of range\nQuitting."
    rows = []
    for name, message in (("wrap.obj", out_of_range % "obj"), ("huge.obj", out_of_range % "obj"),
                          ("below.obj", out_of_range % "obj"), ("wrap.msh", out_of_range % "msh"),
                          ("huge.msh", out_of_range % "msh"), ("below.msh", m.BELOW_1),
                          ("number.msh", out_of_range % "msh"),
                          ("count.msh", "ERROR (read_msh): node count in file is out of range\nQuitting."),
                          ("elements.msh", "ERROR (read_msh): element count in file is out of range\nQuitting."),
                          ("wrap.ply", out_of_range % "ply"),
                          ("listcount.ply", "ERROR (read_ply): a list whose count is out of range\nQuitting."),
                          ("count.ply", "ERROR (read_ply): header line 3: an element count is out of range "
                                        "(at most 2147483647)\nQuitting."),
                          ("gmsh41.msh", "ERROR (read_msh): the file is in MSH format 4.1; only version 1 is read "
                                         "(write it with gmsh ... -format msh1)\nQuitting."),
                          ("gmsh22.msh", "ERROR (read_msh): the file is in MSH format 2.2; only version 1 is read "
                                         "(write it with gmsh ... -format msh1)\nQuitting.")):
        rows.append(Row("tarvorecode", "tarvorecode " + name, 1, m.failure_text(name, m.Failure(message, vertices=3))))
    holes = m.Mesh([m.TRI_A], left_out=1)
    rows.append(Row("tarvorecode", "tarvorecode holes.ply", 0,
                    m.reader_lines("holes.ply", holes) + m.raw_frame(1) + m.DONE, m.raw_lines([m.TRI_A])))
    rows.append(Row("tarvofractal", "tarvofractal holes.ply", 0,
                    m.reader_lines("holes.ply", holes) + m.METHOD_3 + m.raw_frame(4) + m.DONE, m.raw_output(4)))
    # STL's rule makes bytes that fit binary STL binary STL, which tarvoclip does not read
    rows.append(Row("tarvoclip", "cat solid.stl | tarvoclip -", 1, m.CLIP_NOT_READ % "binary STL"))
    return rows


def option_rows(usage):
    """Unknown options and options whose values are missing at the end."""
    rows = []
    for prog in PROGRAMS:
        u = usage[prog]
        rows.append(Row(prog, prog, 2, u))
        for word in ("-wz", "extra", "-help"):
            rows.append(Row(prog, "%s missing.raw %s" % (prog, word), 2, u))
    # words just short of an option, or longer where the whole word counts,
    # and negative numbers where a value is optional (they are option words)
    near_misses = {"tarvofractal": ["-s", "-a"], "tarvoweather": ["-", "-e -1e308"], "tarvoclip": ["-m", "+q"],
                   "tarvoglyph": ["-de2", "-da2", "-rs 0.5", "-rp 1", "-de -inf"], "tarvoimage": ["-p", "-x"],
                   "tarvorecode": ["-s 2 -1e308", "-to", "-tox"], "tarvorelax": ["-s -1e308"]}
    for prog, words in near_misses.items():
        for w in words:
            rows.append(Row(prog, "%s missing.raw %s" % (prog, w), 2, usage[prog]))
    # (option words and values, the word the message names)
    missing = {
        "tarvofractal": [(w, w) for w in ("-d", "-depth", "-be", "-b", "-ne", "-nb", "-n", "-seed", "-se",
                                          "-at", "-dt")] + [("-dt 0.01 0 0", "-dt"), ("-d 2 -b", "-b")],
        "tarvorelax": [("-grow", "-grow"), ("-g", "-g"), ("-s 2 -grow", "-grow")],
        "tarvoweather": [("-s", "-s"), ("-e 2 -s", "-s")],
        "tarvoclip": [(w, w) for w in ("-x", "+x", "-y", "+y", "-z", "+z", "-ma", "-zz")] + [("-x 1 -max", "-max")],
        "tarvoimage": [(w, w) for w in ("-d", "-xb", "-yb", "-b", "-pc", "-t", "-r")]
        + [("-d 0 1", "-d"), ("-xb 1", "-xb"), ("-yb 0", "-yb"), ("-q -res", "-res")],
    }
    for prog, options in missing.items():
        for opt, word in options:
            rows.append(Row(prog, "%s missing.raw %s" % (prog, opt), 2, m.needs_value(word) + usage[prog]))
    # Optional values may be left out at the end.
    one = m.Mesh([m.TRI_A], prescanned=1)
    r = m.reader_lines("one.raw", one)
    rows += [
        Row("tarvorecode", "tarvorecode one.raw -s", 0, r + m.raw_frame(1) + m.DONE, m.raw_lines([m.TRI_A])),
        Row("tarvorecode", "tarvorecode one.raw -o", 0,
            r + "No output file format or unsupported file format given, using raw\n" + m.raw_frame(1) + m.DONE,
            m.raw_lines([m.TRI_A])),
        Row("tarvoglyph", "tarvoglyph one.raw -de", 0, r + "Wrote 1 markers.\n" + m.DONE, m.spheres([m.TRI_A])[0]),
        Row("tarvoweather", "tarvoweather one.raw -e", 0,
            r + m.CONNECTIVITY + m.BASINS + "Eroding 0.\n" + m.raw_frame(1) + m.DONE, m.raw_output(1)),
        Row("tarvofractal", "tarvofractal one.raw -sph", 0, r + m.METHOD_3 + m.raw_frame(4) + m.DONE,
            m.raw_output(4)),
    ]
    return rows


def number_rows():
    """Odd numbers as option values: atoi reads "1e308" as 1 and "-1e308" as
    -1; atof reads inf and nan."""
    one = m.Mesh([m.TRI_A], prescanned=1)
    r = m.reader_lines("one.raw", one)
    raw_one = m.raw_lines([m.TRI_A])
    nothing = r + "Determining bounds.\n" + m.NOTHING_TO_IMAGE
    scaled = ((1e308, 1e-320, m.INF), (m.INF, 1e-320, m.INF), (1e308, 2e-320, m.INF))
    tetra = [((0, 0, 0), (0, 1, 0), (1, 0, 0)), ((0, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 0, 0), (1, 0, 0), (0, 0, 1)), ((1, 0, 0), (0, 1, 0), (0, 0, 1))]
    s3 = 3 ** -0.5
    flat = {0: ((0, 0, -1),) * 3, 1: ((-1, 0, 0),) * 3, 2: ((0, -1, 0),) * 3, 3: ((s3, s3, s3),) * 3}
    far = m.Mesh([((0, 0, 0), (1e80, 0, 0), (0, 0, 1e80))], prescanned=1)
    big_sphere = "def sphere s0\n0 0 4 0.333333 0.333333 0 %s\n" % m.g(0.5 * (m.sqrt(m.find_area(m.TRI_A)) * 1e308))
    return [
        Row("tarvorecode", "tarvorecode ones.raw -s 1e308 1e-320 inf", 0,
            m.reader_lines("ones.raw", one) + m.raw_frame(1) + m.DONE, m.raw_lines([scaled])),
        Row("tarvofractal", "tarvofractal one.raw -d 1e308", 0, r + m.METHOD_3 + m.raw_frame(4) + m.DONE,
            m.raw_output(4)),
        Row("tarvofractal", "tarvofractal one.raw -d -1e308", 0,
            "Recursion depth can not be negative, resetting to 0\n" + r + m.raw_frame(1) + m.DONE, raw_one),
        Row("tarvofractal", "tarvofractal one.raw -d nan", 0, r + m.raw_frame(1) + m.DONE, raw_one),
        Row("tarvofractal", "tarvofractal one.raw -seed -1e308 -b nan -n inf -nb 1e308", 0,
            r + m.METHOD_3 + m.raw_frame(4) + m.DONE, m.raw_output(4)),
        Row("tarvofractal", "tarvofractal one.raw -at nan -sph nan", 0, r + m.METHOD_3 + m.raw_frame(4) + m.DONE,
            m.raw_output(4)),
        # the centroid lies 1e308 away: the ratio is below the threshold, nothing splits
        Row("tarvofractal", "tarvofractal one.raw -dt 0.01 1e308 0 0", 0, r + m.METHOD_3 + m.raw_frame(1) + m.DONE,
            m.raw_output(1)),
        Row("tarvorelax", "tarvorelax one.raw -s 1e308 -t nan", 0,
            r + m.CONNECTIVITY + "Smoothing surface.\nSmoothing surface..........\n" + m.raw_frame(1) + m.DONE,
            m.raw_output(1)),
        # no angle passes a not-a-number threshold: every corner gets its own triangle's normal
        Row("tarvorelax", "tarvorelax tetra.raw -a nan -otin", 0,
            m.reader_lines("tetra.raw", m.Mesh(tetra, prescanned=4)) + m.CONNECTIVITY
            + "Computing normal vectors.\n" + "Writing triangles to stdout\nWrote TIN ASCII information, "
            "4 triangles\n" + m.DONE, m.tin_lines(tetra, flat)),
        Row("tarvoweather", "tarvoweather one.raw -e inf -s 1e308", 0,
            r + m.CONNECTIVITY + m.BASINS + "Eroding 0.\n" + m.raw_frame(1) + m.DONE, m.raw_output(1)),
        Row("tarvoweather", "tarvoweather one.raw -e nan -s -1e308", 0,
            r + m.CONNECTIVITY + m.BASINS + m.raw_frame(1) + m.DONE, m.raw_output(1)),
        Row("tarvoclip", "tarvoclip one.raw -x nan", 0, m.clip_tail("one.raw", 1, 0), ""),
        Row("tarvoclip", "tarvoclip one.raw -x -inf +x inf -ma nan", 0, m.clip_tail("one.raw", 1, 1),
            m.clip_lines([m.TRI_A])),
        Row("tarvoclip", "tarvoclip one.raw -ma inf", 0, m.clip_tail("one.raw", 1, 0), ""),
        Row("tarvoclip", "tarvoclip one.raw -x 1e-320", 0, m.clip_tail("one.raw", 1, 1),
            m.clip_lines([((1, 0, 0), (1e-320, 1, 0), (1e-320, 0, 0))])),
        Row("tarvoglyph", "tarvoglyph one.raw -de nan", 0, r + "Wrote 0 markers.\n" + m.DONE, ""),
        Row("tarvoglyph", "tarvoglyph one.raw -s 1e308", 0, r + "Wrote 1 markers.\n" + m.DONE, big_sphere),
        # A count that cannot go down can never be reached: the run must end
        # with an error rather than write markers without end.
        *[error_line_row("tarvoglyph", "tarvoglyph one.raw " + o) for o in ("-de inf", "-de 1e308", "-da 1e308")],
        Row("tarvoimage", "tarvoimage one.raw -r 1e308", 1, nothing),
        Row("tarvoimage", "tarvoimage one.raw -r -1e308", 1, "Resolution must be at least 1\n"),
        *[Row("tarvoimage", "tarvoimage one.raw " + o, 1, nothing)
          for o in ("-b nan", "-b inf", "-d nan 0 0", "-d 1e-320 0 0", "-d 1e308 1e308 0", "-xb -1e308 1e308")],
        Row("tarvoimage", "tarvoimage one.raw -pc nan", 0, m.image_run(r, [m.TRI_A])[1],
            m.pgm_output(512, 46, all_zero=True)),
        Row("tarvoimage", "tarvoimage one.raw -t 1e-320", 0, *m.image_run(r, [m.TRI_A])[1:]),
        # Sides of 1e80 make Heron's product overflow; the picture must still
        # come, in its frame (what the sampling makes of the triangle is open).
        Row("tarvoimage", "tarvoimage far.raw", 0, re.compile(
            re.escape(m.reader_lines("far.raw", far) + "Determining bounds.\n" + m.image_frame(far.tris[0])[2]
                      + "Using 1 layers\nWriting data to image plane")
            + r".*\nWriting PGM image, maxval is \S+\n" + re.escape(m.DONE), re.S), m.pgm_output(511, 512)),
    ]


def stdout_rows(usage):
    """A standard output that cannot be written (full, or closed): the run
    goes on, and at its end the error line and status 1.  A run that writes
    nothing there has nothing to report."""
    one = m.Mesh([m.TRI_A], prescanned=1)
    rows = []
    for prog in PROGRAMS:
        if prog == "tarvoclip":
            err = m.clip_tail("one.raw", 1, 1)
        else:
            err = mesh_run(prog, "one.raw", one)[1]
        for redirect in ("> /dev/full", ">&-"):
            rows.append(Row(prog, "%s one.raw %s" % (prog, redirect), 1, with_write_error(err)))
    grid = m.Mesh([None] * m.GRID_TRIS, prescanned=m.GRID_TRIS)
    grid_lines = m.reader_lines("grid.raw", grid)
    png = re.compile(m.image_run(m.reader_lines("one.raw", one), [m.TRI_A])[1].pattern.replace("PGM", "PNG"))
    rows += [
        # more than the output buffer holds: the write fails while the run goes on
        Row("tarvorecode", "tarvorecode grid.raw > /dev/full", 1,
            grid_lines + m.raw_frame(m.GRID_TRIS) + m.DONE + m.WRITE_ERROR),
        Row("tarvoclip", "tarvoclip grid.raw > /dev/full", 1,
            m.clip_tail("grid.raw", m.GRID_TRIS, m.GRID_TRIS) + m.WRITE_ERROR),
        Row("tarvoglyph", "tarvoglyph grid.raw -de 3 > /dev/full", 1,
            re.compile(re.escape(grid_lines) + r"Wrote \d+ markers.\n" + re.escape(m.DONE + m.WRITE_ERROR))),
        Row("tarvoimage", "tarvoimage one.raw -opng > /dev/full", 1, with_write_error(png)),
        Row("tarvorecode", "tarvorecode one.raw -ostl > /dev/full", 1, m.reader_lines("one.raw", one)
            + "Writing triangles to stdout\nWrote binary STL information, 1 triangles\n" + m.DONE + m.WRITE_ERROR),
        Row("tarvofractal", "tarvofractal one.raw -oply >&-", 1, m.reader_lines("one.raw", one) + m.METHOD_3
            + "Writing triangles to stdout\nWrote binary PLY information, 4 triangles\n" + m.DONE + m.WRITE_ERROR),
        Row("tarvoimage", "tarvoimage one.raw -opng >&-", 1, with_write_error(png)),
        # nothing written, nothing to report
        Row("tarvofractal", "tarvofractal missing.raw -wz > /dev/full", 2, usage["tarvofractal"]),
        Row("tarvoglyph", "tarvoglyph one.raw -de 0 >&-", 0, m.reader_lines("one.raw", one) + "Wrote 0 markers.\n"
            + m.DONE),
        Row("tarvoclip", "tarvoclip one.raw -x 5 > /dev/full", 0, m.clip_tail("one.raw", 1, 0)),
    ]
    return rows


def as_standard_input(name, expected):
    """What a run on the named file prints, as the same run on standard
    input prints it: the name becomes "standard input"."""
    if isinstance(expected, str):
        return expected.replace(name, m.STDIN_NAME)
    if isinstance(expected, re.Pattern):
        return re.compile(expected.pattern.replace(re.escape(name), re.escape(m.STDIN_NAME)), expected.flags)
    return expected


def stdin_rows():
    """Standard input ("-"): empty, closed, a directory, random bytes, bytes
    of no format, megabyte lines, a stream cut in the middle of a record
    (each read as the same bytes from a named file are), and a stream larger
    than the memory the program may take (tarvoclip reads it in its constant
    memory)."""
    rows = []
    for prog in PROGRAMS:
        for how in ("%s - < empty.raw", ": | %s -", "%s - <&-"):
            rows.append(Row(prog, how % prog, 1, m.STDIN_EMPTY))
        rows.append(Row(prog, "%s - < folder.raw" % prog, 1, m.OPEN_FAILS % m.STDIN_NAME))
        for name in ("noise.raw", "high.tin", "words-only.txt"):
            rows.append(Row(prog, "cat %s | %s -" % (name, prog), 1, m.STDIN_NO_FORMAT))
        # megabyte lines before the first record and inside it
        for how, name in (("%s - < long.raw", "long.raw"), ("cat comment.raw | %s -", "comment.raw")):
            if prog == "tarvoclip":
                status, err, out = clip_run(name, m.CLIP_READINGS["long"]["raw"] if name == "long.raw" else [m.TRI_A])
            else:
                reading = m.MESH_READINGS["long"]["raw"] if name == "long.raw" else m.MESH_READINGS["truncated"]["raw"]
                status, err, out = mesh_run(prog, name, reading)
            rows.append(Row(prog, how % prog, status, as_standard_input(name, err), out))
        if prog == "tarvoclip":
            for fmt in m.CLIP_FORMATS:
                name = "truncated." + fmt
                status, err, out = clip_run(name, m.CLIP_READINGS["truncated"][fmt])
                rows.append(Row(prog, "cat %s | %s -" % (name, prog), status, as_standard_input(name, err), out))
            rows.append(Row(prog, "cat one.obj | tarvoclip -", 1, m.CLIP_NOT_READ % "Wavefront OBJ"))
            if not SANITIZED:
                tris = m.huge_stream_lines(prog)
                rows.append(Row(prog, m.huge_stream(prog, "-x 10"), 0, m.clip_tail(m.STDIN_NAME, tris, 0)))
            continue
        for fmt in m.MESH_FORMATS:
            name = "truncated." + fmt
            if fmt == "stl":
                # binary STL of the wrong size: nothing tells its format
                rows.append(Row(prog, "cat %s | %s -" % (name, prog), 1, m.STDIN_NO_FORMAT))
                continue
            reading = m.MESH_READINGS["truncated"][fmt]
            if isinstance(reading, m.Failure):
                status, err, out = reading.status, m.failure_text(name, reading), ""
            else:
                status, err, out = mesh_run(prog, name, reading)
            rows.append(Row(prog, "cat %s | %s -" % (name, prog), status, as_standard_input(name, err), out))
        # STL and PLY through a pipe, binary STL also with a header that
        # begins as ASCII STL does
        one = m.Mesh([m.TRI_A], prescanned=1)
        for name, reading in (("numbers.stl", m.MESH_READINGS["numbers"]["stl"]),
                              ("numbers.ply", m.MESH_READINGS["numbers"]["ply"]), ("one.stl", one), ("solid.stl", one)):
            status, err, out = mesh_run(prog, name, reading)
            rows.append(Row(prog, "cat %s | %s -" % (name, prog), status, as_standard_input(name, err), out))
        rows.append(Row(prog, "cat scene.rad | %s -" % prog, 1, m.MESH_NOT_READ % "Radiance"))
        if not SANITIZED:
            rows.append(Row(prog, m.huge_stream(prog, ""), 1, m.OUT_OF_MEMORY))
    return rows


def raster_rows():
    """Heightmaps that cannot be read (cut, of colour, of too few pixels,
    declaring more pixels than they hold or than a mesh can number, heights
    that are no numbers, several bands), named and on standard input, and a
    good one read by every program."""
    rows = []
    for prog in MESH_PROGRAMS:
        for name, (_, message) in m.RASTER_FAILURES.items():
            err = m.raster_failure_text(name, message)
            rows.append(Row(prog, "%s %s" % (prog, name), 1, err))
            rows.append(Row(prog, "cat %s | %s -" % (name, prog), 1, as_standard_input(name, err)))
        for name in ("missing.png", "missing.tif", "folder.pgm"):
            rows.append(Row(prog, "%s %s" % (prog, name), 1, m.OPEN_FAILS % name))
        mesh = m.Mesh(m.RASTER_TWO_TRIS)
        if prog in ("tarvorecode", "tarvorelax", "tarvofractal"):
            for name in m.RASTER_GOOD:
                status, err, out = mesh_run(prog, name, mesh)
                rows.append(Row(prog, "%s %s" % (prog, name), status, err, out))
    rows.append(Row("tarvoclip", "cat two.png | tarvoclip -", 1, m.CLIP_NOT_READ % "PNG"))
    rows.append(Row("tarvoclip", "cat two.pgm | tarvoclip -", 1, m.CLIP_NOT_READ % "PGM"))
    rows.append(Row("tarvoclip", "cat bands.tif | tarvoclip -", 1, m.CLIP_NOT_READ % "TIFF"))
    return rows


REDUCED = re.compile(r"(Left out \d+ triangles whose corners are not finite in float32\n)?"
                     r"(Reducing \d+ triangles to at most \d+\n)?Reduced to (\d+) triangles, surface error \S+ of the "
                     r"diagonal\n((Could not reach|Clustered nodes to reach) [^\n]*\n)?"
                     r"Writing triangles to stdout\.*\nWrote RAW ASCII information, (\d+) triangles\nDone\.\n\Z")


def reduce_row(cmd, head):
    """A mesh that reads: the reader's lines (`head`, with the input's name
    as the run prints it), what the reduction came to and RAW output of as
    many triangles, each of them a triangle of the input (the coordinates
    that RAW prints are checked by the matrix's other programs)."""
    def check(status, err, out):
        text = err.decode("latin-1")
        if status != 0:
            return describe(status) + ", expected status 0"
        if not text.startswith(head):
            return "the reader's lines differ: %r" % text[:200]
        end = REDUCED.match(text, len(head))
        if not end:
            return "unexpected messages: %r" % text[len(head):]
        if end.group(3) != end.group(6):
            return "reduced to %s triangles, wrote %s" % (end.group(3), end.group(6))
        return m.raw_output(int(end.group(6)))(out)
    return Row(REDUCE, cmd, None, check)


def reduce_rows(usage):
    u = usage[REDUCE]
    one = m.Mesh([m.TRI_A], prescanned=1)
    r = m.reader_lines("one.raw", one)
    one_run = r + "Reduced to 1 triangles, surface error 0 of the diagonal\n" + m.raw_frame(1) + m.DONE
    rows = []
    for fmt in m.MESH_FORMATS:
        for base in ("missing", "folder"):
            name = "%s.%s" % (base, fmt)
            rows.append(Row(REDUCE, "%s %s" % (REDUCE, name), 1, m.OPEN_FAILS % name))
        rows.append(garbage_row(REDUCE, "noise." + fmt))
        rows.append(garbage_row(REDUCE, "words." + fmt))
        for situation in ("empty", "high", "truncated", "long", "numbers"):
            name = "%s.%s" % (situation, fmt)
            reading = m.MESH_READINGS[situation][fmt]
            if isinstance(reading, m.Failure):
                rows.append(Row(REDUCE, "%s %s" % (REDUCE, name), reading.status, m.failure_text(name, reading)))
            else:
                rows.append(reduce_row("%s %s" % (REDUCE, name), m.reader_lines(name, reading)))
                if situation == "truncated" and fmt != "stl":
                    rows.append(reduce_row("cat %s | %s -" % (name, REDUCE),
                                           m.reader_lines(name, reading).replace(name, m.STDIN_NAME)))
    rows += [Row(REDUCE, REDUCE, 2, u)]
    for word in ("-wz", "extra", "-help", "-", "-a -1", "-x 3"):
        rows.append(Row(REDUCE, "%s missing.raw %s" % (REDUCE, word), 2, u))
    for opt, word in (("-t", "-t"), ("-r", "-r"), ("-e", "-e"), ("-l", "-l"), ("-t 5 -lev", "-lev")):
        rows.append(Row(REDUCE, "%s missing.raw %s" % (REDUCE, opt), 2, m.needs_value(word) + u))
    # values the reduction cannot use, and chains with other keys, stop the
    # run before the input is read
    for opt in ("-t 0", "-t -1e308", "-r nan", "-r -inf", "-e nan", "-e inf", "-e -1e-320",
                "-l 1e308", "-l -1", "-l 2 -oobj", "-l 2 -o", "-l 2 -ogl", "-l 2 -oglbx"):
        rows.append(error_line_row(REDUCE, "%s one.raw %s" % (REDUCE, opt)))
    rows += [
        # values at the edges of their ranges
        Row(REDUCE, "tarvoreduce one.raw -e 0 -t 2147483647 -r 1 -r 1e-320x -a nan", 0,
            "Cannot write normals to .raw format, will write to .tin\n" + r
            + "The mesh has no more than 1 triangles: nothing to reduce\nReduced to 1 triangles, surface error 0 of the diagonal\nComputing normal vectors.\n"
            "Writing triangles to stdout\nWrote TIN ASCII information, 1 triangles\n" + m.DONE,
            m.tin_lines([m.TRI_A], {0: ((0, 0, 1),) * 3})),
        Row(REDUCE, "tarvoreduce one.raw -a", 0, "Cannot write normals to .raw format, will write to .tin\n" + r
            + "Reduced to 1 triangles, surface error 0 of the diagonal\nComputing normal vectors.\n"
            "Writing triangles to stdout\nWrote TIN ASCII information, 1 triangles\n" + m.DONE,
            m.tin_lines([m.TRI_A], {0: ((0, 0, 1),) * 3})),
        Row(REDUCE, "tarvoreduce one.raw", 0, one_run, m.raw_lines([m.TRI_A])),
    ]
    for redirect in ("> /dev/full", ">&-"):
        rows.append(Row(REDUCE, "%s one.raw %s" % (REDUCE, redirect), 1, one_run + m.WRITE_ERROR))
    rows.append(Row(REDUCE, "tarvoreduce one.raw -l 2 -oglb > /dev/full", 1, re.compile(
        re.escape(r + "Making 2 levels of detail\n") + r".*" + re.escape(m.DONE + m.WRITE_ERROR), re.S)))
    for how in ("%s - < empty.raw", ": | %s -", "%s - <&-"):
        rows.append(Row(REDUCE, how % REDUCE, 1, m.STDIN_EMPTY))
    rows.append(Row(REDUCE, "%s - < folder.raw" % REDUCE, 1, m.OPEN_FAILS % m.STDIN_NAME))
    for name in ("noise.raw", "words-only.txt"):
        rows.append(Row(REDUCE, "cat %s | %s -" % (name, REDUCE), 1, m.STDIN_NO_FORMAT))
    rows.append(Row(REDUCE, "cat scene.rad | %s -" % REDUCE, 1, m.MESH_NOT_READ % "Radiance"))
    return rows


# The keys write_output takes, as the help of the programs that use it names them.
WRITER_KEYS = ("raw", "rad", "pov", "obj", "tin", "rib", "stl", "ply", "glb", "glbc", "html", "hpng", "tif")
WRITER_PROGRAMS = ("tarvorecode", "tarvofractal", "tarvorelax", "tarvoweather")


def help_rows():
    """Each program's help names every input format it reads and, for the
    programs that write through the shared writers, every output key."""
    rows = []
    for prog in PROGRAMS:
        formats = m.CLIP_FORMATS if prog == "tarvoclip" else m.MESH_FORMATS + m.RASTER_FORMATS
        keys = WRITER_KEYS if prog in WRITER_PROGRAMS else ()

        def check(status, err, out, formats=formats, keys=keys):
            text = err.decode("latin-1")
            inputs = re.search(r"^The input file can be of (.*) format", text, re.M)
            output = re.search(r"^   -okey .*key= (.*)$", text, re.M)
            if status != 0 or not inputs or not output:
                return "status %d, or no line of input formats or output keys" % status
            named = set(re.findall(r"\.(\w+)", inputs.group(1)))
            missing = ["." + f for f in formats if f not in named]
            missing += ["key " + k for k in keys if k not in re.findall(r"\w+", output.group(1))]
            return "the help does not name %s" % ", ".join(missing) if missing else None
        rows.append(Row(prog, "%s -help" % prog, None, check))
    return rows


def copied_command_rows():
    """Writers that copy the command line into their output write its control
    characters as spaces: an input name holding OBJ lines stays in the
    comment, and the OBJ reads back as the triangle it was made from."""
    one = m.Mesh([m.TRI_A], prescanned=1)
    r = m.reader_lines(m.CONTROL_NAME, one)
    name = m.CONTROL_WORD
    copied = ["tarvorecode", m.CONTROL_COPY]

    def html_title(out):
        want = "<title>%s -ohtml</title>" % " ".join(copied)
        return None if want.encode() in out else "no title %r" % want

    return [
        Row("tarvorecode", "tarvorecode %s -oobj" % name, 0,
            r + "Writing triangles in Wavefront .obj format to stdout\n"
            "Wrote Wavefront ASCII information, 1 triangles\n" + m.DONE, m.obj_text([m.TRI_A], copied + ["-oobj"])),
        Row("tarvorecode", "tarvorecode %s -oobj 2>/dev/null | tarvorecode -" % name, 0,
            m.reader_lines("x.obj", m.Mesh([m.TRI_A], vertices=3)).replace("x.obj", m.STDIN_NAME)
            + m.raw_frame(1) + m.DONE, m.raw_lines([m.TRI_A])),
        Row("tarvorecode", "tarvorecode %s -oply" % name, 0,
            r + "Writing triangles to stdout\nWrote binary PLY information, 1 triangles\n" + m.DONE,
            m.ply_bytes([m.TRI_A], copied + ["-oply"])),
        Row("tarvorecode", "tarvorecode %s -ohtml" % name, 0, re.compile(re.escape(r) + ".*", re.S), html_title),
    ]


def terminal_rows():
    """Binary output is not written to a terminal: under a pseudo-terminal
    (script(1)) the run shows its message there, and nothing else, with
    status 1."""
    if not shutil.which("script"):
        print("skip  the terminal rows: no script(1)")
        return []
    one = m.Mesh([m.TRI_A], prescanned=1)
    r = m.reader_lines("one.raw", one)
    refused = " output not written to a terminal; redirect standard output to a file or a pipe\n"
    rows = []
    for prog, key, what in (("tarvoimage", "png", "PNG"), ("tarvorecode", "stl", "Binary STL"),
                            ("tarvorecode", "ply", "Binary PLY"), ("tarvorecode", "glb", "Binary glTF"),
                            ("tarvorecode", "hpng", "PNG heightmap"), ("tarvorecode", "tif", "GeoTIFF heightmap")):
        shown = (r + what + refused).replace("\n", "\r\n")
        rows.append(Row(prog, "script -qec '%s one.raw -o%s' /dev/null" % (prog, key), 1, "", shown))
    return rows


def with_write_error(err):
    if isinstance(err, str):
        return err + m.WRITE_ERROR
    return re.compile(err.pattern + re.escape(m.WRITE_ERROR), re.S)


def all_rows(usage):
    return (file_rows() + gltf_rows() + reading_rows() + reference_rows() + option_rows(usage) + number_rows() + stdout_rows(usage)
            + stdin_rows() + help_rows() + copied_command_rows() + terminal_rows()
            + reduce_rows(usage) + raster_rows())


# ---------------------------------------------------------------- runner

def limit_output():
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_LIMIT, OUTPUT_LIMIT))


def run(cmd, work, bin_dir, scratch):
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    out_name, err_name = os.path.join(scratch, "stdout"), os.path.join(scratch, "stderr")
    with open(out_name, "wb") as out, open(err_name, "wb") as err:
        proc = subprocess.Popen(["sh", "-c", cmd], cwd=work, env=env, stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL, preexec_fn=limit_output, start_new_session=True)
        try:
            status = proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            status = "timeout"
    if status != "timeout" and status < 0:
        status = 128 - status  # killed by a signal, as a shell reports it
    with open(out_name, "rb") as f:
        out_bytes = f.read(OUTPUT_LIMIT)
    with open(err_name, "rb") as f:
        err_bytes = f.read()
    return status, out_bytes, err_bytes


def describe(status):
    if status == "timeout":
        return "no end within %g s" % TIMEOUT
    if status > 128:
        return "killed by signal %d%s" % (status - 128, " (output limit)" if status - 128 == signal.SIGXFSZ else "")
    return "status %d" % status


def compare(expected, actual, what):
    if callable(expected):
        problem = expected(actual)
        return None if problem is None else "%s: %s" % (what, problem)
    text = actual.decode("latin-1")
    if isinstance(expected, re.Pattern):
        return None if expected.fullmatch(text) else "%s does not match; it is:\n%s" % (what, clip(text))
    want = expected.decode("latin-1") if isinstance(expected, bytes) else expected
    if text == want:
        return None
    at = next((i for i, (a, b) in enumerate(zip(text, want)) if a != b), min(len(text), len(want)))
    return "%s differs at byte %d:\n  expected %r\n  actual   %r" % (what, at, want[at:at + 100], text[at:at + 100])


def clip(text):
    return text if len(text) < 2000 else text[:1000] + "\n...\n" + text[-800:]


def check(row, status, out, err):
    """A list of complaints about one run."""
    problems = []
    if b"runtime error:" in err or b"Sanitizer" in err:
        problems.append("sanitizer report:\n" + clip(err.decode("latin-1")))
    if row.status is None:  # a property of the whole run
        problem = row.err(status, err, out) if status != "timeout" and status < 128 else describe(status)
        return problems + ([problem] if problem else [])
    if status != row.status:
        problems.append("%s, expected status %d" % (describe(status), row.status))
    for expected, actual, what in ((row.err, err, "standard error"), (row.out, out, "standard output")):
        problem = compare(expected, actual, what)
        if problem:
            problems.append(problem)
    return problems


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    usage = usage_blocks(os.path.abspath(sys.argv[2]))
    wanted = sys.argv[3:] or PROGRAMS + (REDUCE,)
    rows = [r for r in all_rows(usage) if r.program in wanted]
    ids = [r.cmd for r in rows]
    assert len(ids) == len(set(ids)), "two rows run the same command"
    work = tempfile.mkdtemp(prefix="tarvo-bad-input.")
    try:
        inputs = os.path.join(work, "inputs")
        os.mkdir(inputs)
        for name, data in m.file_contents().items():
            with open(os.path.join(inputs, name), "wb") as f:
                f.write(data.encode("latin-1") if isinstance(data, str) else data)
        for fmt in m.MESH_FORMATS + ("rad", "pgm", "glb"):
            os.mkdir(os.path.join(inputs, "folder." + fmt))
        failures = known = 0
        for row in rows:
            status, out, err = run(row.cmd, inputs, bin_dir, work)
            problems = check(row, status, out, err)
            reason = KNOWN_FAILURES.get(row.cmd)
            if reason and problems:
                known += 1
                print("known %s: %s\n      %s" % (row.cmd, reason, problems[0].replace("\n", "\n      ")))
            elif reason:
                failures += 1
                print("FAIL  %s: passes now; take it off KNOWN_FAILURES" % row.cmd)
            elif problems:
                failures += 1
                print("FAIL  %s\n      %s" % (row.cmd, "\n      ".join(p.replace("\n", "\n      ") for p in problems)))
            else:
                print("ok    %s" % row.cmd)
        print("%d rows: %d pass, %d known faults, %d fail" % (len(rows), len(rows) - known - failures, known, failures))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
