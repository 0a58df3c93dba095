#!/bin/sh
# tarvoweather gives the same bytes and status with any number of threads:
# on a terrain large enough that the flow accumulation is cut into ranges
# and the water objects into several blocks (the valley refined by
# tarvofractal, about 58000 nodes), with and without erosion, in RAW, TIN
# and Radiance; on terrains of many small basins, where the basin passes
# share out thousands of pits at a time (noisy_valleys.py, 40000 nodes),
# once with wide flats on which pits lie side by side; and on a mesh with
# two nodes that no triangle uses (the first one in list order ends the
# run).  The terrains of many basins are also run with the default number
# of threads.
# usage: thread_counts.sh TARVOWEATHER TARVOFRACTAL VALLEY_RAW
set -u
prog=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../threads/compare_counts.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-weather-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
"$2" "$3" -d 4 -ce -b 0.2 -n 0.3 -seed 2 > terrain.raw 2> /dev/null
/usr/bin/python3 "$here/noisy_valleys.py" 201 > basins.raw
/usr/bin/python3 "$here/noisy_valleys.py" 201 2 0.25 > flats.raw
write_lonely_msh lonely.msh
fail=0
compare_thread_counts tarvoweather "$prog" <<'TABLE' || fail=1
terrain.raw -orad
terrain.raw -e 0.001 -s 3 -orad
terrain.raw -e -s 2 -otin
lonely.msh -e -s 2
TABLE
compare_thread_counts tarvoweather "$prog" "2 3 8 default" <<'TABLE' || fail=1
basins.raw -e 0.001 -s 5
basins.raw -orad
flats.raw -e 0.001 -s 5 -orad
TABLE
exit $fail
