#!/bin/sh
# Outside readers judge tarvofractal's OBJ output: assimp and meshio must
# read a refined icosahedron with the triangle and node counts a closed
# four-way refinement gives (20 * 4^d faces, 10 * 4^d + 2 vertices), and
# with -sph a normal for every vertex.
# usage: obj_readers.sh TARVOFRACTAL ICOSAHEDRON.raw   (exit 77: no reader)
set -u
prog=$1
ico=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
have_assimp=0
have_meshio=0
command -v assimp > /dev/null 2>&1 && have_assimp=1
/usr/bin/python3 -c "import meshio" > /dev/null 2>&1 && have_meshio=1
[ $have_assimp -eq 0 ] && [ $have_meshio -eq 0 ] && exit 77
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-fractal-obj.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
for run in "plain|-d 2|0" "sphere|-d 2 -sph 1|1" "rough|-d 3 -gr -b 0.3|0"; do
  name=${run%%|*}
  rest=${run#*|}
  opts=${rest%|*}
  normals=${rest#*|}
  depth=$(echo "$opts" | sed 's/.*-d \([0-9]*\).*/\1/')
  faces=$((20 * (1 << (2 * depth))))
  verts=$((10 * (1 << (2 * depth)) + 2))
  if ! "$prog" "$ico" $opts -oobj > $name.obj 2> err; then
    echo "FAIL $name: tarvofractal failed"; cat err; fail=1; continue
  fi
  if [ $have_assimp -eq 1 ]; then
    info=$(assimp info $name.obj 2> /dev/null)
    f=$(echo "$info" | awk '/^Faces:/ { print $2 }')
    v=$(echo "$info" | awk '/^Vertices:/ { print $2 }')
    [ "$f" = "$faces" ] || { echo "FAIL $name: assimp reads $f faces, not $faces"; fail=1; }
    [ "$v" = "$verts" ] || { echo "FAIL $name: assimp reads $v vertices, not $verts"; fail=1; }
  fi
  if [ $have_meshio -eq 1 ]; then
    if ! /usr/bin/python3 - "$name.obj" "$faces" "$verts" "$normals" << 'PY'
import sys, meshio
m = meshio.read(sys.argv[1])
faces, verts, normals = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"
tris = sum(len(c.data) for c in m.cells if c.type == "triangle")
ok = tris == faces and len(m.points) == verts
if normals:
    n = m.point_data.get("obj:vn")
    ok = ok and n is not None and len(n) == verts
print("meshio:", tris, "triangles", len(m.points), "points", sorted(m.point_data))
sys.exit(0 if ok else 1)
PY
    then
      echo "FAIL $name: meshio"; fail=1
    fi
  fi
done
exit $fail
