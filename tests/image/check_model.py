"""Runs tarvoimage on a table of small meshes and options and compares its
standard output, standard error and exit status byte for byte with the
reference model in xray_model.py (PNG output: the decoded samples, the size
and the bit depth).
usage: check_model.py BIN_DIR"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import meshes  # noqa: E402
from xray_model import run_model  # noqa: E402

try:
    from PIL import Image
except ImportError:
    Image = None

MESHES = {
    'ico.raw': meshes.icosahedron(),
    'inward.raw': meshes.reversed_tris(meshes.icosahedron()),
    'wide.raw': meshes.wide(),
    'terrain.raw': meshes.terrain(),
    'sliver.raw': meshes.with_sliver(meshes.icosahedron()),
}

# (arguments, a line standard error must hold, to pin what the case is about)
CASES = [
    ('terrain.raw -r 30', 'Final image to be 30 x 6\n'),
    # view along -y: larger x is further left; +z up
    ('terrain.raw -r 24 -d 0 -1 0.3', 'Using 1 layers'),
    ('ico.raw -r 24 -d 0.3 1 0.2', 'Writing PGM image'),
    # given bounds switch the border off
    ('ico.raw -xb 0 1 -b 0.3 -r 30', 'Final image to be 17 x 30\n  new x,ymin 0 -0.850651, dd 0.0567101\n'),
    ('ico.raw -yb -0.5 0.25 -r 20', 'Final image to be 20 x 8\n'),
    ('ico.raw -xb -0.5 0.5 -yb -0.2 0.3 -r 20 -q', 'Final image to be 20 x 10'),
    # option words are matched on their first characters, the last one wins
    ('ico.raw -xbounds 0 1 -r 30 -b 0.3', 'Final image to be 17 x 30\n'),
    ('ico.raw -v -shell -r 16 -r 12', 'Final image to be 12 x 12\n'),
    # everything outside the picture: black, no progress dot
    ('ico.raw -xb 5 6 -yb 5 6 -r 10', 'Writing data to image plane\n'),
    # thickness: layers; ignored in volume mode
    ('terrain.raw -t 0.3 -r 30', 'Using 4 layers'),
    ('terrain.raw -t 0.3 -q -r 30 -d 1 -1 -0.4', 'Using 5 layers'),
    ('ico.raw -t 0.5 -v -r 20', 'Using 1 layers'),
    ('ico.raw -v -r 24 -q', 'Writing PGM image, maxval is'),
    ('inward.raw -v -r 16', 'Writing PGM image, maxval is 0\n'),
    # peak cropping
    ('ico.raw -r 20 -pc 1.0', 'maxval is'),
    ('ico.raw -r 20 -pc 0.3 -q', 'maxval is'),
    # the frame: 2 : 1 extent, with and without a square picture
    ('wide.raw', 'Final image to be 512 x 279'),
    ('wide.raw -f', 'Final image to be 512 x 512'),
    ('wide.raw -r 100 -b 0', 'Final image to be 100 x 50'),
    ('sliver.raw -r 24', '.\nfound tri with nan area, skipping\n'),
    # formats
    ('ico.raw -r 24 -opgmx', 'Writing PGM image'),
    ('ico.raw -r 24 -opng', 'Writing PNG image'),
    ('ico.raw -r 24 -opng -pc 0.2', 'Writing PNG image'),
    ('ico.raw -r 24 -q -opng -d 1 2 0.5', 'Writing PNG image'),
    ('ico.raw -r 20 -v -opng', 'Writing PNG image'),
    ('ico.raw -r 20 -v -q -opng', 'Writing PNG image'),
    ('inward.raw -r 16 -v -opng', 'Writing PNG image, maxval is 0\n'),
    ('ico.raw -r 12 -ojpg', 'WARNING (write_xray): output file format (jpg)\n'
                            '  unrecognized. Writing PNG by default.\n'),
    ('terrain.raw -r 30 -t 0.2 -opng -q', 'Using 4 layers'),
]


def decode_png(data):
    path = os.path.join(tempfile.mkdtemp(), 'out.png')
    with open(path, 'wb') as f:
        f.write(data)
    im = Image.open(path)
    im.load()
    width, height = im.size
    depth = 16 if im.mode in ('I', 'I;16', 'I;16B') else 8
    values = list(im.getdata())
    rows = [values[r * width:(r + 1) * width] for r in range(height)]
    return width, height, depth, rows


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp()
    os.chdir(work)
    for name, tris in MESHES.items():
        meshes.write_raw(name, tris)
    failures = 0
    for args, must_hold in CASES:
        words = args.split()
        status, err, out, png = run_model(words)
        run = subprocess.run([os.path.join(bin_dir, 'tarvoimage')] + words, capture_output=True)
        problems = []
        if run.returncode != status:
            problems.append('status %d, expected %d' % (run.returncode, status))
        if run.stderr.decode() != err:
            problems.append('stderr differs:\n%s\nexpected:\n%s' % (run.stderr.decode(), err))
        if must_hold not in err:
            problems.append('the model\'s stderr lacks %r' % must_hold)
        if png is None:
            if run.stdout != out:
                problems.append('stdout differs')
        elif Image is None:
            print('skipped PNG comparison (no PIL):', args)
        elif decode_png(run.stdout) != png:
            problems.append('PNG samples differ')
        if problems:
            failures += 1
            print('FAIL tarvoimage', args)
            for p in problems:
                print('  ' + p)
        else:
            print('ok   tarvoimage', args)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
