#!/bin/sh
# tarvofractal gives the same bytes and status with any number of threads.
# With one thread every level is the sequential walk; with more, four-way
# levels that split every triangle of a sound mesh and three-way levels of
# a sound mesh are built by the threads together, and the node normals and
# moves are shared out.  The table mixes both kinds of level: closed and
# open meshes, straight and curved midpoints, uniform and Gaussian moves,
# three-way levels with unmarked neighbours (a straight midpoint before a
# displaced one in the same triangle), nodes held on open edges,
# thresholds (later levels fall back to the walk), a mesh with a triangle
# that has one corner twice (left to the walk, which prints link
# messages), an edge shared by four triangles, and nodes that no triangle
# uses.
# usage: thread_counts.sh TARVOFRACTAL ICO_RAW VALLEY_RAW
set -u
prog=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-fractal-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$2" "$work/ico.raw"
cp "$3" "$work/valley.raw"
cd "$work" || exit 1
# The icosahedron and a triangle on its first corner (twice) and second.
cp ico.raw degenerate.raw
head -n 1 ico.raw | awk '{ print $1, $2, $3, $1, $2, $3, $4, $5, $6 }' >> degenerate.raw
printf '0 0 0 2 0 0 2 2 0\n0 0 0 2 2 0 0 2 0\n2 2 0 0 0 0 1 1 1\n0 0 0 2 2 0 1 1 -1\n' > fin.raw
printf '$NOD\n6\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n5 7 7 7\n6 8 8 8\n$ENDNOD\n$ELM\n4\n' > lonely.msh
printf '1 2 0 0 3 1 3 2\n2 2 0 0 3 1 2 4\n3 2 0 0 3 1 4 3\n4 2 0 0 3 2 3 4\n$ENDELM\n' >> lonely.msh
fail=0
n=0
while IFS= read -r args; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  TARVO_THREADS=1 "$prog" $args > one.out 2> one.err
  echo $? > one.status
  for threads in 2 3 8; do
    # shellcheck disable=SC2086
    TARVO_THREADS=$threads "$prog" $args > many.out 2> many.err
    echo $? > many.status
    for part in out err status; do
      if ! cmp -s one.$part many.$part; then
        echo "FAIL ($threads threads, $part): tarvofractal $args"
        fail=1
      fi
    done
  done
done <<'TABLE'
ico.raw -d 5
ico.raw -d 5 -mid -ce -seed 7 -oobj
ico.raw -d 4 -gr -sph 1.5 -otin
ico.raw -d 4 -sph -gr -oobj
ico.raw -3 -d 5 -gr
valley.raw -3 -d 4 -dt 0.1 0 0 0
valley.raw -3 -d 3 -ce -seed 5
degenerate.raw -3 -d 3
valley.raw -d 3 -ce
valley.raw -d 3 -ce -gr -seed 4235699843
valley.raw -d 3 -at 0.5 -b 0.3
valley.raw -d 3 -dt 0.2 7 7 0 -mid
degenerate.raw -d 3
fin.raw -d 4 -ce
lonely.msh -d 4 -ce -gr
TABLE
echo "$n commands compared with 1, 2, 3 and 8 threads"
exit $fail
