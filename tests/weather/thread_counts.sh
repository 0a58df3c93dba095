#!/bin/sh
# tarvoweather gives the same bytes and status with any number of threads:
# on a terrain large enough that the flow accumulation is cut into ranges
# and the water objects into several blocks (the valley refined by
# tarvofractal, about 58000 nodes), with and without erosion, in RAW, TIN
# and Radiance; and on a mesh with two nodes that no triangle uses (the
# first one in list order ends the run).
# usage: thread_counts.sh TARVOWEATHER TARVOFRACTAL VALLEY_RAW
set -u
prog=$1
. "$(dirname "$0")/../threads/compare_counts.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-weather-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
"$2" "$3" -d 4 -ce -b 0.2 -n 0.3 -seed 2 > terrain.raw 2> /dev/null
write_lonely_msh lonely.msh
compare_thread_counts tarvoweather "$prog" <<'TABLE'
terrain.raw -orad
terrain.raw -e 0.001 -s 3 -orad
terrain.raw -e -s 2 -otin
lonely.msh -e -s 2
TABLE
