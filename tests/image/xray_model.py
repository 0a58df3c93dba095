"""A reference model of tarvoimage, written in Python straight from the
description of the program: option scan, view basis, bounds, framing,
layers, sampling with bilinear float deposits, PGM and PNG grey levels.

It is slow (one Python step per sample) and meant for small meshes only.
run_model(args) takes the command-line words after the program name and
returns (status, stderr_text, stdout_bytes_or_None, png_or_None),
where png is (width, height, bit_depth, rows of sample values).
"""
import math
import struct


def f32(v):
    """Rounds a double to the nearest float, as a C float conversion does."""
    try:
        return struct.unpack('<f', struct.pack('<f', v))[0]
    except OverflowError:
        return math.copysign(math.inf, v)


def read_raw(name):
    """Triangles (file order) and the node list (newest first) of a RAW file
    whose lines each hold nine numbers."""
    tris, nodes = [], []
    for line in open(name):
        words = line.split()
        if len(words) < 9 or line.startswith('#'):
            continue
        v = [float(w) for w in words[:9]]
        corners = []
        for c in range(3):
            p = tuple(v[3 * c:3 * c + 3])
            found = None
            for n in nodes:  # newest first
                if all(abs(n[a] - p[a]) < 0.00001 for a in range(3)):
                    found = n
                    break
            if found is None:
                nodes.insert(0, p)
                found = p
            corners.append(found)
        tris.append(corners)
    return tris, nodes


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    l = math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])
    try:
        return (a[0] / l, a[1] / l, a[2] / l)
    except ZeroDivisionError:
        return (math.nan, math.nan, math.nan)


def length(a):
    return math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])


def heron(p, q, r):
    pq, qr, pr = length(sub(q, p)), length(sub(r, q)), length(sub(r, p))
    h = (pq + qr + pr) * 0.5
    prod = h * (h - pq) * (h - qr) * (h - pr)
    return math.sqrt(prod) if prod >= 0 else math.nan


class UsageError(Exception):
    pass


def parse_args(args):
    opt = dict(view=(0.0, -1.0, 0.0), xb=(-1.0, 0.0, 0.0), yb=(-1.0, 0.0, 0.0), res=512,
               thick=-1.0, square=0, border=0.1, quality=0, pc=0.8, volume=0, key='pgm')
    infile = args[0]
    i = 1

    def take(count):
        if len(args) - 1 - i < count:
            raise UsageError(args[i])
        return args[i + 1:i + 1 + count]

    while i < len(args):
        a = args[i]
        if a[:2] == '-d':
            v = take(3); opt['view'] = tuple(float(x) for x in v); i += 3
        elif a[:3] == '-xb':
            v = take(2); opt['xb'] = (1.0, float(v[0]), float(v[1])); i += 2
        elif a[:3] == '-yb':
            v = take(2); opt['yb'] = (1.0, float(v[0]), float(v[1])); i += 2
        elif a[:2] == '-s':
            opt['volume'] = 0
        elif a[:2] == '-f':
            opt['square'] = 1
        elif a[:2] == '-v':
            opt['volume'] = 1
        elif a[:2] == '-q':
            opt['quality'] = 1
        elif a[:2] == '-b':
            opt['border'] = float(take(1)[0]); i += 1
        elif a[:3] == '-pc':
            opt['pc'] = float(take(1)[0]); i += 1
        elif a[:2] == '-t':
            opt['thick'] = float(take(1)[0]); i += 1
        elif a[:2] == '-r':
            opt['res'] = int(take(1)[0]); i += 1
        elif a[:2] == '-o':
            opt['key'] = a[2:6]
        else:
            raise UsageError(None)
        i += 1
    return infile, opt


def run_model(args):
    err = []
    infile, o = parse_args(args)
    res = o['res']
    if res > 8192:
        err.append('Maximum image size is 8192, reducing.\n')
        res = 8192
    if res < 1:
        return 1, ''.join(err) + 'Resolution must be at least 1\n', None, None
    if o['view'][0] == 0 and o['view'][1] == 0:
        return 1, ''.join(err) + 'View direction can not be parallel to z\n', None, None
    tris, nodes = read_raw(infile)
    err.append('Prescanning %s' % infile + '.' * ((len(tris) + 4999) // 5000) + '\n')
    err.append('Opening file %s...' % infile + '.' * (len(tris) // 5000) + '%d tris\n' % len(tris))
    tris = tris[::-1]  # the list runs in reverse file order

    key = o['key']
    if key[:3] == 'pgm':
        png = False
    elif key[:3] == 'png':
        png = True
    else:
        err.append('WARNING (write_xray): output file format (%s)\n' % key)
        err.append('  unrecognized. Writing PNG by default.\n')
        png = True

    view = norm(o['view'])
    h_axis = norm(cross(view, (0.0, 0.0, 1.0)))
    v_axis = norm(cross(h_axis, view))

    line = 'Determining bounds'
    hmin = vmin = dmin = 9.9e9
    hmax = vmax = dmax = -9.9e9
    for k, n in enumerate(nodes):
        h, v, d = dot(h_axis, n), dot(v_axis, n), dot(view, n)
        hmin = h if h < hmin else hmin
        hmax = h if h > hmax else hmax
        vmin = v if v < vmin else vmin
        vmax = v if v > vmax else vmax
        dmin = d if d < dmin else dmin
        if k % 5000 == 0:
            line += '.'
    err.append(line + '\n')

    border = o['border']
    if o['xb'][0] > 0:
        hmin, hmax = o['xb'][1], o['xb'][2]
    if o['yb'][0] > 0:
        vmin, vmax = o['yb'][1], o['yb'][2]
    if o['xb'][0] > 0 or o['yb'][0] > 0:
        border = 0.0
    wh, wv = hmax - hmin, vmax - vmin
    eh, ev = (1 + border) * wh, (1 + border) * wv
    h_long = eh > ev
    L, S = (wh, wv) if h_long else (wv, wh)
    ps = (1 + border) * L / res
    nothing = 'Nothing to image: the mesh has no extent\n'
    if not ps > 0:
        return 1, ''.join(err) + nothing, None, None
    if o['square']:
        short = res
        h0 = (hmin + hmax) / 2 - (1 + border) * L / 2
        v0 = (vmin + vmax) / 2 - (1 + border) * L / 2
    else:
        sp = (S + border * L) / ps
        if not sp >= 1:
            return 1, ''.join(err) + nothing, None, None
        short = int(sp)
        h0 = hmin - border * L / 2
        v0 = vmin - border * L / 2
    W, H = (res, short) if h_long else (short, res)
    err.append('Final image to be %d x %d\n' % (W, H))
    err.append('  new x,ymin %g %g, dd %g\n' % (h0, v0, ps))

    thick, volume, quality = o['thick'], o['volume'], o['quality']
    if not thick > 0 or volume:
        thick, layers = 0.0, 1
    else:
        cnt = thick * (3.3 if quality else 2) / ps
        if not cnt < 65536:
            return 1, ''.join(err) + 'Thickness too large for the pixel size\n', None, None
        layers = max(1, int(cnt))
    err.append('Using %d layers\n' % layers)

    img = [[0.0] * H for _ in range(W)]  # img[column][row], float values

    def add(c, r, share):
        if 0 <= c < W and 0 <= r < H:
            img[c][r] = f32(img[c][r] + share)

    line = 'Writing data to image plane'
    ah, av = W * ps, H * ps
    count = 0
    for p0, p1, p2 in tris:
        def extremes(axis, origin):
            lo, hi = 9.9e9, -9.9e9
            for p in (p0, p1, p2):
                c = dot(axis, p) - origin
                lo = c if c < lo else lo
                hi = c if c > hi else hi
            return lo, hi
        lo, hi = extremes(h_axis, h0)
        if hi + thick < -0.1 * ah or lo - thick > 1.1 * ah:
            continue
        lo, hi = extremes(v_axis, v0)
        if hi + thick < -0.1 * av or lo - thick > 1.1 * av:
            continue
        A = heron(p0, p1, p2)
        if math.isnan(A):
            line += '\nfound tri with nan area, skipping'
            continue
        s = math.sqrt(A)
        if volume:
            s = 3 * s
        s = 4 * s if quality else 2.5 * s
        n = max(1, int(s / ps))
        N = norm(cross(sub(p1, p0), sub(p2, p0)))
        if not volume:
            N = tuple(thick / 2 * c for c in N)
            w = 100000 * A / ((n * n) * (ps * ps))
        else:
            w = dot(N, view) * A * 100000 / ((n * n) * (ps * ps))
        for l in range(layers):
            f = (2 * l + 1) / layers - 1
            for i in range(n):
                for j in range(2 * i + 1):
                    k = j // 2
                    if j % 2 == 0:
                        a = (3 * (n - i) - 2, 3 * (i - k) + 1, 3 * k + 1)
                    else:
                        a = (3 * (n - i) - 1, 3 * (i - k) - 1, 3 * k + 2)
                    P = tuple((a[0] * p0[c] + a[1] * p1[c] + a[2] * p2[c]) / (3 * n) + f * N[c]
                              for c in range(3))
                    x = (dot(h_axis, P) - h0) / ps
                    y = (dot(v_axis, P) - v0) / ps
                    ix, iy = math.floor(x), math.floor(y)
                    fx, fy = x - ix, y - iy
                    q = (dot(view, P) - dmin) * w if volume else w
                    add(ix, iy, (1 - fx) * (1 - fy) * q)
                    add(ix, iy + 1, (1 - fx) * fy * q)
                    add(ix + 1, iy, fx * (1 - fy) * q)
                    add(ix + 1, iy + 1, fx * fy * q)
        if count % 5000 == 0:
            line += '.'
        count += 1
    err.append(line + '\n')

    def peak_of(grid):
        peak = 0.0
        for r in range(H - 1, -1, -1):
            for c in range(W):
                if grid[c][r] > peak:
                    peak = grid[c][r]
        return peak

    maxval = 65535 if quality else 255
    top = 65536.0 if quality else 256.0

    def level(v):
        if math.isnan(v):
            return 0
        t = math.trunc(v) if math.isfinite(v) else v
        return 0 if t < 0 else (maxval if t > maxval else int(t))

    if not png:
        head = 'Writing PGM image'
        peak = peak_of(img)
        err.append(head + ', maxval is %g\n' % peak)
        if not volume:
            peak = f32(peak * o['pc'])
        factor = top / peak if peak != 0 else math.inf
        out = ['P2\n%d %d\n%d\n' % (W, H, maxval)]
        for r in range(H - 1, -1, -1):
            for c in range(W):
                out.append('%d\n' % level(f32(mul(img[c][r], factor))))
        return 0, ''.join(err) + 'Done.\n', ''.join(out).encode(), None

    head = 'Writing PNG image'
    for c in range(W):
        for r in range(H):
            p = img[c][r]
            if p < 0 or math.isnan(p):
                img[c][r] = math.nan
            elif p > 0:
                img[c][r] = f32(math.exp(0.5 * math.log(p)))
    peak = peak_of(img)
    err.append(head + ', maxval is %g\n' % peak)
    if not volume:
        peak = f32(peak * 0.8)
    rows = []
    for r in range(H - 1, -1, -1):
        rows.append([level(div(top * img[c][r], peak)) for c in range(W)])
    return 0, ''.join(err) + 'Done.\n', None, (W, H, 16 if quality else 8, rows)


def mul(a, b):
    """a * b with IEEE results for infinities (0 * inf is not a number)."""
    if (a == 0 and math.isinf(b)) or (b == 0 and math.isinf(a)):
        return math.nan
    return a * b


def div(a, b):
    """a / b with IEEE results where Python would raise."""
    if b == 0:
        if a == 0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b
