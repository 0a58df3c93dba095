"""The PNG picture is the square-root transfer of the PGM picture: on the
same mesh and view, each decoded PNG sample s (shell mode, peak cropped by
0.8) must lie where sqrt maps the PGM level g of that pixel (no cropping,
-pc 1): with top = 65536 (or 256) and u in [g, g + 1) / top,
s = trunc(1.25 * top * sqrt(u)), clamped to maxval, within one level for
float rounding.  PIL decodes the PNG and reads the PGM.  Skips (77)
without PIL.
usage: check_png_vs_pgm.py BIN_DIR"""
import io
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import meshes  # noqa: E402

try:
    from PIL import Image
except ImportError:
    sys.exit(77)

VIEWS = ['ico.raw -r 48', 'ico.raw -r 40 -d 1 0.5 0.3 -t 0.2', 'terrain.raw -r 60 -d 1 -1 -0.5',
         'terrain.raw -r 33 -d -0.2 1 0.8 -f']


def picture(prog, args):
    run = subprocess.run([prog] + args.split(), capture_output=True, check=True)
    im = Image.open(io.BytesIO(run.stdout))
    im.load()
    return im


def main():
    prog = os.path.join(os.path.abspath(sys.argv[1]), 'tarvoimage')
    os.chdir(tempfile.mkdtemp())
    meshes.write_raw('ico.raw', meshes.icosahedron())
    meshes.write_raw('terrain.raw', meshes.terrain())
    failures = 0
    for view in VIEWS:
        for quality, top in (('', 256), (' -q', 65536)):
            maxval = top - 1
            pgm = picture(prog, view + quality + ' -pc 1')
            png = picture(prog, view + quality + ' -opng')
            bad = []
            if pgm.size != png.size or pgm.info.get('gamma') is not None:
                bad.append('sizes %s %s' % (pgm.size, png.size))
            if png.info.get('gamma') != 2.2:
                bad.append('gamma %s' % png.info.get('gamma'))
            lit = 0
            for g, s in zip(pgm.getdata(), png.getdata()):
                lo = min(maxval, math.trunc(1.25 * top * math.sqrt(g / top))) - 1
                hi = min(maxval, math.trunc(1.25 * top * math.sqrt((g + 1) / top))) + 1
                lit += g > 0
                if not lo <= s <= hi:
                    bad.append('level %d gives %d, not in %d .. %d' % (g, s, lo, hi))
            if lit < 20:
                bad.append('only %d lit pixels' % lit)
            name = view + quality
            print(('ok   ' if not bad else 'FAIL ') + name + ''.join('\n  ' + b for b in bad[:5]))
            failures += bool(bad)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
