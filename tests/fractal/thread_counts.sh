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
. "$(dirname "$0")/../threads/compare_counts.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-fractal-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$2" "$work/ico.raw"
cp "$3" "$work/valley.raw"
cd "$work" || exit 1
# The icosahedron and a triangle on its first corner (twice) and second.
cp ico.raw degenerate.raw
head -n 1 ico.raw | awk '{ print $1, $2, $3, $1, $2, $3, $4, $5, $6 }' >> degenerate.raw
printf '0 0 0 2 0 0 2 2 0\n0 0 0 2 2 0 0 2 0\n2 2 0 0 0 0 1 1 1\n0 0 0 2 2 0 1 1 -1\n' > fin.raw
write_lonely_msh lonely.msh
compare_thread_counts tarvofractal "$prog" <<'TABLE'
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
