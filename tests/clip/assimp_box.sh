#!/bin/sh
# assimp judges tarvoclip's RAW output: a sphere trimmed to a box in smooth
# mode reads back with as many triangles as tarvoclip reports writing, and
# assimp's bounding box lies inside the box (to the six decimals it prints).
# usage: assimp_box.sh TARVOCLIP
set -eu
clip=$1
command -v assimp > /dev/null 2>&1 || exit 77
[ -x /usr/bin/python3 ] || exit 77
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-clip-assimp.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A latitude-longitude sphere of radius 1, 48 x 24 cells.
/usr/bin/python3 - > sphere.raw <<'PY'
import math
nu, nv = 48, 24
def p(i, j):
    u, v = 2 * math.pi * i / nu, math.pi * j / nv
    return (math.sin(v) * math.cos(u), math.sin(v) * math.sin(u), math.cos(v))
for j in range(nv):
    for i in range(nu):
        a, b, c, d = p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)
        if j > 0: print(" ".join("%f" % x for x in a + c + b))
        if j < nv - 1: print(" ".join("%f" % x for x in a + d + c))
PY

"$clip" sphere.raw -x -0.55 +x 0.65 -y -0.35 +z 0.75 -ma 0 > trimmed.raw 2> messages
wrote=$(sed -n 's/^Read [0-9]* triangles, wrote \([0-9]*\)$/\1/p' messages)
assimp info trimmed.raw > info
faces=$(sed -n 's/^Faces: *\([0-9]*\)$/\1/p' info)
echo "tarvoclip wrote $wrote, assimp read $faces"
[ -n "$wrote" ] && [ "$wrote" -gt 500 ] && [ "$faces" = "$wrote" ] || exit 1
grep -q '^Primitive Types: *triangles$' info || exit 1

/usr/bin/python3 - info <<'PY'
import re, sys
text = open(sys.argv[1]).read()
lo = [float(v) for v in re.search(r"Minimum point\s+\(([^)]*)\)", text).group(1).split()]
hi = [float(v) for v in re.search(r"Maximum point\s+\(([^)]*)\)", text).group(1).split()]
print("box", lo, hi)
eps = 1e-6
assert abs(lo[0] + 0.55) < eps and abs(hi[0] - 0.65) < eps, "x range"
assert abs(lo[1] + 0.35) < eps and hi[1] <= 1 + eps, "y range"
assert lo[2] >= -1 - eps and abs(hi[2] - 0.75) < eps, "z range"
PY
