"""The recipes' gallery: examples/gallery.py renders every recipe, and each
picture must show something, neither blank nor one colour (a stone on the
background covers a good share of the picture in many shades).

    python3 gallery_test.py BIN
Exits 77 when POV-Ray or PIL is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "blender", "tarvokit_addon"))
import pipeline  # noqa: E402

try:
    from PIL import Image
except ImportError:
    print("PIL is not installed: the gallery's check is skipped")
    sys.exit(77)
if not shutil.which("povray"):
    print("povray is not installed: the gallery's check is skipped")
    sys.exit(77)

failures = 0
with tempfile.TemporaryDirectory() as out:
    subprocess.run([sys.executable, os.path.join(ROOT, "examples", "gallery.py"), sys.argv[1], out],
                   check=True)
    recipes = pipeline.load_recipes()
    for r in recipes["stone"] + recipes["terrain"]:
        img = Image.open(os.path.join(out, "gallery-%s.png" % r["name"])).convert("RGB")
        background = img.getpixel((0, 0))
        pixels = list(img.getdata())
        covered = sum(p != background for p in pixels) / len(pixels)
        shades = len(set(pixels))
        ok = covered > 0.1 and shades > 100
        failures += not ok
        print("%s %s: %.0f%% covered, %d colours" % ("ok  " if ok else "FAIL", r["name"], 100 * covered, shades))
    with open(os.path.join(out, "gallery.md")) as f:
        table = f.read()
    for r in recipes["stone"] + recipes["terrain"]:
        if "docs/pictures/gallery-%s.png" % r["name"] not in table:
            failures += 1
            print("FAIL %s: not in the gallery's table" % r["name"])
sys.exit(1 if failures else 0)
