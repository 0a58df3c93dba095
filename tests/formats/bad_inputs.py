#!/usr/bin/python3
"""Bad OBJ and MSH input: each file of the table below must give exactly the
expected messages and exit status, and nothing on standard output (run it
with a sanitizer build to catch any read outside the reader's tables).
    bad_inputs.py TARVORECODE"""

import os
import subprocess
import sys
import tempfile

THREE = "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
BELOW_1 = "ERROR (read_obj): node index in file is <1\nQuitting."
OBJ_RANGE = "ERROR (read_obj): node index in file is out of range\nQuitting."
MSH_RANGE = "ERROR (read_msh): node index in file is out of range\nQuitting."
NODES = "$NOD\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$ENDNOD\n"

# name, file text, message after "Opening file NAME...", status
CASES = [
    ("two-references.obj", THREE + "f 1 2\n", BELOW_1, 1),
    ("two-references-then-face.obj", THREE + "f 1 2\nf 1 2 3\n", BELOW_1, 1),
    ("face-cut-short-after-a-polygon.obj", THREE + "f 1 2 3 1 2\nf 3 2", BELOW_1, 1),
    ("reference-0.obj", THREE + "f 0 1 2\n", BELOW_1, 1),
    ("reference-minus-0.obj", THREE + "f 1 -0 2\n", BELOW_1, 1),
    ("reference-before-the-first-vertex.obj", THREE + "f 1 -4 2\n", OBJ_RANGE, 1),
    ("relative-reference-before-any-vertex.obj", "f -1 -1 -1\nv 0 0 0\n", OBJ_RANGE, 1),
    ("huge-relative-reference.obj", THREE + "f 1 2 -99999999999999\n", OBJ_RANGE, 1),
    ("fourth-corner-0.obj", THREE + "f 1 2 3 0\n", BELOW_1, 1),
    ("fourth-corner-minus-0.obj", THREE + "f 1 2 3 -0\n", BELOW_1, 1),
    ("fourth-corner-before-the-first-vertex.obj", THREE + "f 1 2 3 -4\n", OBJ_RANGE, 1),
    ("fifth-corner-past-the-vertices.obj", THREE + "f 1 2 3 1 4 # 5\n", OBJ_RANGE, 1),
    ("reference-x.obj", THREE + "f 1 x 2\n", BELOW_1, 1),
    ("reference-slash-only.obj", THREE + "f /1 2 3\n", BELOW_1, 1),
    ("reference-7-slash.obj", THREE + "f 1 2 7/\n", OBJ_RANGE, 1),
    ("past-the-vertices.obj", THREE + "f 1 2 4\n", OBJ_RANGE, 1),
    ("huge-reference.obj", THREE + "f 1 2 99999999999999\n", OBJ_RANGE, 1),
    ("forward-reference.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n", OBJ_RANGE, 1),
    ("node-section-cut.msh", "$NOD\n3\n1 0 0 0\n2 1 0 0\n",
     "ERROR (read_msh): node section holds fewer nodes than its count\nQuitting.", 1),
    ("node-count-too-large.msh", "$NOD\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$ENDNOD\n$ELM\n1\n1 2 0 0 3 1 2 3\n$ENDELM\n",
     "ERROR (read_msh): node section holds fewer nodes than its count\nQuitting.", 1),
    ("node-count-huge.msh", "$NOD\n2000000000\n1 0 0 0\n$ENDNOD\n",
     "ERROR (read_msh): node section holds fewer nodes than its count\nQuitting.", 1),
    ("element-section-cut.msh", NODES + "$ELM\n2\n1 2 0 0 3 1 2 3\n",
     "ERROR (read_msh): element section holds fewer elements than its count\nQuitting.", 1),
    ("element-count-too-large.msh", NODES + "$ELM\n3\n1 2 0 0 3 1 2 3\n2 1 0 0 2 1 2\n$ENDELM\n",
     "ERROR (read_msh): element section holds fewer elements than its count\nQuitting.", 1),
    ("element-count-huge.msh", NODES + "$ELM\n2000000000\n1 2 0 0 3 1 2 3\n",
     "ERROR (read_msh): element section holds fewer elements than its count\nQuitting.", 1),
    ("element-line-cut.msh", NODES + "$ELM\n1\n1 2 0 0 3 1 2", BELOW_1, 1),
    ("corner-0.msh", NODES + "$ELM\n1\n1 2 0 0 3 1 0 3\n$ENDELM\n", BELOW_1, 1),
    ("corner-negative.msh", NODES + "$ELM\n1\n1 2 0 0 3 -4 1 3\n$ENDELM\n", BELOW_1, 1),
    ("corner-undefined.msh", NODES + "$ELM\n1\n1 2 0 0 3 1 2 4\n$ENDELM\n", MSH_RANGE, 1),
    ("corner-count-plus-999.msh", NODES + "$ELM\n1\n1 2 0 0 3 1002 2 3\n$ENDELM\n", MSH_RANGE, 1),
    ("corner-past-the-table.msh", NODES + "$ELM\n1\n1 2 0 0 3 1 1003 3\n$ENDELM\n", MSH_RANGE, 1),
    ("corner-huge.msh", NODES + "$ELM\n1\n1 2 0 0 3 1 2 99999999999999\n$ENDELM\n", MSH_RANGE, 1),
    ("node-number-past-the-table.msh", "$NOD\n2\n1 0 0 0\n1002 1 0 0\n$ENDNOD\n$ELM\n0\n$ENDELM\n", MSH_RANGE, 1),
    ("node-number-negative.msh", "$NOD\n2\n1 0 0 0\n-1 1 0 0\n$ENDNOD\n$ELM\n0\n$ENDELM\n", MSH_RANGE, 1),
]


def main():
    recode = os.path.abspath(sys.argv[1])
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, text, message, status in CASES:
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
            run = subprocess.run([recode, name], cwd=work, capture_output=True, text=True)
            prescan = ""
            if name.endswith(".obj"):
                vertices = text.count("v ")
                prescan = "Prescanning %s%s\n" % (name, "." * ((vertices + 4999) // 5000))
            expected = "%sOpening file %s...%s" % (prescan, name, message)
            if run.returncode != status or run.stderr != expected or run.stdout != "":
                failed += 1
                print("%s: status %d (expected %d)\n  stderr %r\n  expected %r\n  stdout %r"
                      % (name, run.returncode, status, run.stderr, expected, run.stdout[:200]))
    print("%d of %d bad inputs handled as expected" % (len(CASES) - failed, len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
