#!/usr/bin/python3
"""Opens a page of the HTML output with Chromium's own headless command line,
under a virtual time budget (where animation frames may never come), RUNS
times with --dump-dom and RUNS times with --screenshot: every run must show
the drawn picture (the canvas marked drawn, the status line cleared, and the
mesh's pixels in the middle of the window).
    virtual_time.py BIN_DIR [RUNS]"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "formats"))
import meshes  # noqa: E402

SKIP = 77
CHROMIUM = os.environ.get("CHROMIUM", "/usr/bin/chromium")
BACKGROUND = (38, 43, 54)  # the clear colour, 0.149 0.169 0.212


def chromium(url, *extra):
    cmd = [CHROMIUM, "--headless=new", "--disable-gpu", "--enable-unsafe-swiftshader", "--window-size=400,300",
           "--virtual-time-budget=5000", "--no-first-run"]
    if os.getuid() == 0:
        cmd.append("--no-sandbox")
    return subprocess.run(cmd + list(extra) + [url], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)


def dom_problem(dom):
    drawn = re.search(rb'<canvas id="view"[^>]*data-drawn="\d+"', dom)
    status = re.search(rb'<div id="status">([^<]*)</div>', dom)
    if not drawn:
        return "the canvas is not drawn (status %r)" % (status.group(1) if status else None)
    if not status or status.group(1):
        return "the status line says %r" % (status.group(1) if status else None)
    return None


def picture_problem(path):
    from PIL import Image
    im = Image.open(path).convert("RGB")
    w, h = im.size
    middle = im.crop((w // 4, h // 3, 3 * w // 4, 2 * h // 3))
    mesh = sum(1 for p in middle.getdata() if max(abs(a - b) for a, b in zip(p, BACKGROUND)) > 40)
    return None if mesh > 100 else "%d pixels of the mesh in the middle of the picture" % mesh


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    if not os.access(CHROMIUM, os.X_OK):
        print("chromium is not installed")
        return SKIP
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("PIL is not installed")
        return SKIP
    work = tempfile.mkdtemp()
    try:
        with open(os.path.join(work, "ico.raw"), "w") as f:
            f.write(meshes.raw_text(meshes.icosahedron()))
        page = os.path.join(work, "stone.html")
        with open(page, "wb") as f:
            subprocess.run([os.path.join(bin_dir, "tarvofractal"), "ico.raw", "-d", "3", "-ohtml"], cwd=work,
                           stdout=f, stderr=subprocess.DEVNULL, check=True)
        url = "file://" + page
        failures = 0
        for i in range(runs):
            problem = dom_problem(chromium(url, "--dump-dom").stdout)
            shot = os.path.join(work, "shot.png")
            if os.path.exists(shot):
                os.remove(shot)
            chromium(url, "--screenshot=" + shot)
            problem = problem or (picture_problem(shot) if os.path.exists(shot) else "no screenshot")
            print("run %d: %s" % (i + 1, problem or "drawn"))
            failures += problem is not None
        print("%d of %d runs show the picture" % (runs - failures, runs))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
