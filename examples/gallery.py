"""Renders every recipe of the Blender add-on (blender/tarvokit_addon/recipes.json)
with POV-Ray, for the README's gallery: the recipe's own programs and options,
as the add-on runs them, with POV-Ray output in place of binary glTF; an
eroded terrain shows the streams of its last rain in blue.

    python3 examples/gallery.py BIN OUT

BIN holds the programs; the pictures (gallery-<recipe>.png), their scenes
and examples/out/gallery.md (the README's table) land in OUT.
"""

import os
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "blender", "tarvokit_addon"))
import pipeline  # noqa: E402


def frame(eye, angle):
    return """#version 3.7;
global_settings { assumed_gamma 1.0 }
#declare M = object {
#include "%%s"
};
#declare Lo = min_extent(M); #declare Hi = max_extent(M);
#declare C = (Lo + Hi) / 2; #declare R = max(vlength(Hi - Lo) / 2, 1e-6);
camera { location C + R * <%s> sky <0,0,1> up <0,0,1>
         right -x*image_width/image_height angle %s look_at C }
light_source { C + R * 4 * <-2, -3, 6> color rgb 1 }
light_source { C + R * 4 * <3, 1, 2> color rgb 0.25 }
background { color rgb <0.15, 0.18, 0.25> }
""" % (eye, angle)


STONE_LOOK = frame("1.6, -2.2, 1.3", 36) + \
    "object { M pigment { color rgb <0.62, 0.58, 0.52> } finish { diffuse 0.8 } no_shadow }\n"
TERRAIN_LOOK = frame("0.35, -2.2, 1.9", 40) + """object { M pigment { gradient z scale (Hi.z - Lo.z) translate Lo.z * z
  color_map { [0 color rgb <0.33, 0.42, 0.25>] [0.6 color rgb <0.62, 0.6, 0.42>] [1 color rgb <0.85, 0.82, 0.75>] } }
  finish { diffuse 0.8 } no_shadow }
"""


WATER_LOOK = """union {
#include "%s"
pigment { color rgb <0.2, 0.45, 0.9> } finish { diffuse 0.6 specular 0.3 } no_shadow }
"""


def water(plan, programs):
    """POV-Ray cylinders for the streams of the last rain of an eroded
    terrain: the plan's stages up to tarvoweather, writing its water scene
    (one cylinder from each wet node to the node it drains to, the radius a
    hundredth of the square root of the flow).  Streams of a flow of 1 and
    more are drawn, four times as thick, so that they show at this size."""
    stages = [list(st) for st in plan.stages]
    while stages[-1][0] != "tarvoweather":
        stages.pop()
    stages[-1] = [w for w in stages[-1] if w != "-oglb"] + ["-orad"]
    rad, error = pipeline.run(pipeline.Plan(stages, plan.lines, None), programs)
    if error:
        sys.exit(error)
    lines = rad.decode().splitlines()
    out = []
    for i, line in enumerate(lines):
        if line.startswith("water cylinder") and i + 1 < len(lines):
            w = lines[i + 1].split()
            if len(w) >= 10 and float(w[9]) >= 0.01:
                out.append("cylinder { <%s, %s, %s>, <%s, %s, %s>, %.6g }" % (tuple(w[3:9]) + (4 * float(w[9]),)))
    return "\n".join(out) + "\n"


def shown(kind, plan):
    """The recipe's command line for the README: the stone's input is the
    bundled icosahedron (the add-on's own bytes), a terrain's its grid."""
    stages = [list(st) for st in plan.stages]
    stages[0][1] = "examples/icosahedron.raw" if kind == "stone" else "grid.raw"
    return " | ".join(" ".join(shlex.quote(w) for w in st) for st in stages)


def grid(p):
    return "grid: %s, %d x %d cells, side %g, relief %g" % (
        p["profile"].lower(), p["cells"], p["cells"], p["size"], p["relief"])


def main():
    bin_dir, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):  # pictures of recipes that are no more
        if old.startswith("gallery-") and old.endswith(".png"):
            os.remove(os.path.join(out, old))
    names = ["tarvorecode", "tarvofractal", "tarvorelax", "tarvoweather"]
    programs = {n: os.path.join(bin_dir, n) for n in names}
    rows = ["| recipe | picture | command line |", "|---|---|---|"]
    for kind in ("stone", "terrain"):
        for r in pipeline.load_recipes()[kind]:
            p = dict(pipeline.defaults(kind))
            p.update(r["params"])
            plan = pipeline.plan(kind, r["params"])
            plan.stages[-1][-1] = "-opov"
            pov, error = pipeline.run(plan, programs)
            if error:
                sys.exit("%s: %s" % (r["name"], error))
            name = "gallery-" + r["name"]
            with open(os.path.join(out, name + ".inc"), "wb") as f:
                f.write(pov)
            with open(os.path.join(out, name + ".pov"), "w") as f:
                f.write((STONE_LOOK if kind == "stone" else TERRAIN_LOOK) % (name + ".inc"))
                if kind == "terrain" and p["erode"]:
                    with open(os.path.join(out, name + "-water.inc"), "w") as w:
                        w.write(water(plan, programs))
                    f.write(WATER_LOOK % (name + "-water.inc"))
            with open(os.path.join(out, "povray.log"), "w") as log:
                done = subprocess.run(["povray", "+I" + name + ".pov", "+O" + name + ".png", "+FN",
                                       "+W320", "+H240", "+A0.3", "-D", "-P", "-V"],
                                      cwd=out, stdin=subprocess.DEVNULL, stderr=log)
            if done.returncode:
                sys.exit("povray failed on %s (see %s)" % (name, os.path.join(out, "povray.log")))
            about = r.get("description", "")
            if kind == "terrain":
                about += "; " + grid(p)
            rows.append("| **%s**<br>%s | ![%s](docs/pictures/%s.png) | `%s` |" % (
                r.get("label", r["name"]), about, r.get("label", r["name"]),
                name, shown(kind, plan).replace("|", "\\|").replace("-opov", "-oglb")))
            print(name + ".png")
    with open(os.path.join(out, "gallery.md"), "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
