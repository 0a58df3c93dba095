#!/usr/bin/python3
"""Makes HTML pages with the programs (a refined stone with smooth normals, a
tall mesh without normals from an input whose name is markup, an eroded
terrain, an empty mesh, a chain of levels of detail) and has headless Chromium judge them (judge.js).
The expected counts come from the shapes: a closed surface of T triangles
made by refining an icosahedron has T / 2 + 2 nodes; the terrain is a grid.
    pages.py BIN_DIR EXAMPLES_DIR"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "formats"))
import meshes  # noqa: E402

SKIP = 77


def run(cmd, cwd, out):
    with open(os.path.join(cwd, out), "wb") as f:
        r = subprocess.run(cmd, cwd=cwd, stdout=f, stderr=subprocess.PIPE)
    if r.returncode != 0:
        sys.exit("%s failed (status %d): %s" % (" ".join(cmd), r.returncode, r.stderr.decode(errors="replace")))


def main():
    bin_dir, examples = (os.path.abspath(a) for a in sys.argv[1:3])
    node = shutil.which("node")
    if node is None:
        print("node is not installed")
        return SKIP
    prog = lambda name: os.path.join(bin_dir, name)  # noqa: E731
    work = tempfile.mkdtemp()
    try:
        with open(os.path.join(work, "ico.raw"), "w") as f:
            f.write(meshes.raw_text(meshes.icosahedron()))
        open(os.path.join(work, "empty.raw"), "w").close()
        markup = "<img src=x onerror=alert(1)>&'\".raw"
        shutil.copy(os.path.join(work, "ico.raw"), os.path.join(work, markup))
        cases = []

        def page(name, cmd, triangles, nodes, **extra):
            run(cmd, work, name)
            cases.append(dict(page=name, title=" ".join(cmd), triangles=triangles, nodes=nodes, **extra))

        run([prog("tarvofractal"), "ico.raw", "-d", "3", "-n", "0.3", "-seed", "3"], work, "stone.raw")
        page("stone.html", [prog("tarvorelax"), "stone.raw", "-s", "1", "-n", "-ohtml"], 1280, 642)
        page("tall.html", [prog("tarvorecode"), markup, "-s", "0.5", "0.5", "2", "-ohtml"], 20, 12, tall=True)
        shutil.copy(os.path.join(examples, "valley.raw"), work)
        page("terrain.html", [prog("tarvoweather"), "valley.raw", "-e", "0.001", "-s", "1", "-ohtml"], 450, 256)
        page("empty.html", [prog("tarvorecode"), "empty.raw", "-ohtml"], 0, 0, empty=True)
        # A chain of four levels of a closed stone of 20480 triangles: at most
        # a quarter of the level before, the nodes those of the whole stone.
        run([prog("tarvofractal"), "ico.raw", "-d", "5", "-n", "0.3", "-seed", "3"], work, "big.raw")
        run([prog("tarvoreduce"), "big.raw", "-l", "4", "-oglb"], work, "chain.glb")
        with open(os.path.join(work, "chain.glb"), "rb") as f:
            data = f.read()
        chain = json.loads(data[20:20 + struct.unpack_from("<I", data, 12)[0]])
        levels = [chain["accessors"][m["primitives"][0]["indices"]]["count"] // 3 for m in chain["meshes"]]
        page("chain.html", [prog("tarvoreduce"), "big.raw", "-l", "4", "-n", "-ohtml"], levels[0], 10242, levels=levels)
        with open(os.path.join(work, "cases.json"), "w") as f:
            json.dump(cases, f)
        judge = os.path.join(os.path.dirname(os.path.abspath(__file__)), "judge.js")
        return subprocess.run([node, judge, work, os.path.join(work, "cases.json")]).returncode
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
