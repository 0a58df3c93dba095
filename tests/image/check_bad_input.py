"""Usage errors, help and unusable frames of tarvoimage: for every row the
exit status, the whole standard error and an empty standard output (or,
for the clamped resolution, the size of the picture).
usage: check_bad_input.py BIN_DIR USAGE_BLOCK_FILE"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import meshes  # noqa: E402

NO_EXTENT = 'Nothing to image: the mesh has no extent\n'
PARALLEL = 'View direction can not be parallel to z\n'
RESOLUTION = 'Resolution must be at least 1\n'


def read_lines(name, tris):
    """What the RAW reader prints for a file of `tris` triangles (< 5000)."""
    dots = '.' if tris else ''
    return 'Prescanning %s%s\nOpening file %s...%d tris\n' % (name, dots, name, tris)


ICO = read_lines('ico.raw', 20) + 'Determining bounds.\n'

# (arguments, status, standard error; USAGE stands for the usage block)
USAGE = object()
ROWS = [
    ('', 2, [USAGE]),
    ('-help', 0, [USAGE]),
    ('-h', 0, [USAGE]),
    ('-hx ico.raw', 0, [USAGE]),
    ('-x', 2, [USAGE]),
    ('- ico.raw', 2, [USAGE]),
    ('-d 0 -1 0', 2, [USAGE]),
    ('ico.raw -x', 2, [USAGE]),
    ('ico.raw -p 0.5', 2, [USAGE]),
    ('ico.raw -r 20 sideways', 2, [USAGE]),
    ('ico.raw -d', 2, ['Option -d needs a value\n', USAGE]),
    ('ico.raw -d 0 1', 2, ['Option -d needs a value\n', USAGE]),
    ('ico.raw -xb 1', 2, ['Option -xb needs a value\n', USAGE]),
    ('ico.raw -r 20 -ybounds', 2, ['Option -ybounds needs a value\n', USAGE]),
    ('ico.raw -b', 2, ['Option -b needs a value\n', USAGE]),
    ('ico.raw -pc', 2, ['Option -pc needs a value\n', USAGE]),
    ('ico.raw -t', 2, ['Option -t needs a value\n', USAGE]),
    ('ico.raw -r', 2, ['Option -r needs a value\n', USAGE]),
    ('ico.raw -q -res', 2, ['Option -res needs a value\n', USAGE]),
    # checked before the mesh is read: the file need not exist
    ('ico.raw -d 0 0 1', 1, [PARALLEL]),
    ('ico.raw -d 0 0 -1', 1, [PARALLEL]),
    ('ico.raw -d 0 0 0', 1, [PARALLEL]),
    ('missing.raw -d 0 0 1', 1, [PARALLEL]),
    ('ico.raw -r 0', 1, [RESOLUTION]),
    ('ico.raw -r -5', 1, [RESOLUTION]),
    ('ico.raw -r none', 1, [RESOLUTION]),
    ('missing.raw -r 0 -d 0 0 1', 1, [RESOLUTION]),
    # frames that leave nothing to image
    ('point.raw', 1, [read_lines('point.raw', 2) + 'Determining bounds.\n' + NO_EXTENT]),
    ('point.raw -f -v -opng', 1, [read_lines('point.raw', 2) + 'Determining bounds.\n' + NO_EXTENT]),
    ('empty.raw', 1, [read_lines('empty.raw', 0) + 'Determining bounds\n' + NO_EXTENT]),
    ('empty.raw -ojpg', 1, [read_lines('empty.raw', 0) +
                            'WARNING (write_xray): output file format (jpg)\n'
                            '  unrecognized. Writing PNG by default.\n'
                            'Determining bounds\n' + NO_EXTENT]),
    ('line.raw -b 0', 1, [read_lines('line.raw', 1) + 'Determining bounds.\n' + NO_EXTENT]),
    ('ico.raw -b -1', 1, [ICO + NO_EXTENT]),
    ('ico.raw -b -3', 1, [ICO + NO_EXTENT]),
    ('ico.raw -xb 1 0', 1, [ICO + NO_EXTENT]),
    ('ico.raw -xb 0 0 -yb 2 2', 1, [ICO + NO_EXTENT]),
    # a shell so thick that it would need 65536 layers or more
    ('ico.raw -r 8 -t 1e6', 1, [ICO + 'Final image to be 7 x 8\n  new x,ymin -0.935716 -0.935716, dd 0.233929\n'
                                      'Thickness too large for the pixel size\n']),
    ('ico.raw -r 8 -t 7665.4', 1, [ICO + 'Final image to be 7 x 8\n  new x,ymin -0.935716 -0.935716, dd 0.233929\n'
                                         'Thickness too large for the pixel size\n']),
    ('ico.raw -r 8 -t inf', 1, [ICO + 'Final image to be 7 x 8\n  new x,ymin -0.935716 -0.935716, dd 0.233929\n'
                                      'Thickness too large for the pixel size\n']),
]


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    usage_block = open(sys.argv[2]).read().replace('tarvoimage', '%s')
    work = tempfile.mkdtemp()
    os.chdir(work)
    meshes.write_raw('ico.raw', meshes.icosahedron())
    meshes.write_raw('point.raw', meshes.one_point())
    meshes.write_raw('line.raw', meshes.flat_line())
    meshes.write_raw('strip.raw', [[(0, 0, 0), (2, 0, 0), (2, 0, 0.001)]])
    open('empty.raw', 'w').close()
    prog = os.path.join(bin_dir, 'tarvoimage')
    failures = 0

    def check(args, ok, what):
        nonlocal failures
        print(('ok   ' if ok else 'FAIL ') + 'tarvoimage ' + args + ('' if ok else ': ' + what))
        failures += 0 if ok else 1

    for args, status, parts in ROWS:
        run = subprocess.run([prog] + args.split(), capture_output=True)
        expected = ''.join(usage_block % prog if p is USAGE else p for p in parts)
        check(args, run.returncode == status and run.stderr.decode() == expected and not run.stdout,
              'status %d, stdout %d bytes, stderr:\n%s' % (run.returncode, len(run.stdout),
                                                          run.stderr.decode()))

    # Above 8192 the resolution is reduced, and the long edge has 8192 pixels.
    args = 'strip.raw -r 10000 -opng'
    run = subprocess.run([prog] + args.split(), capture_output=True)
    width, height = struct.unpack('>II', run.stdout[16:24]) if len(run.stdout) > 24 else (0, 0)
    err = run.stderr.decode()
    check(args, run.returncode == 0 and err.startswith('Maximum image size is 8192, reducing.\n')
          and 'Final image to be 8192 x %d\n' % height in err and width == 8192
          and height == 748, 'status %d, %d x %d, stderr:\n%s' % (run.returncode, width, height, err))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
