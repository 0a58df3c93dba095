#!/bin/sh
# Smoothing and erosion given to tarvotiles run once on the joined mesh:
# the same bytes as tarvorelax and then tarvoweather on tarvotiles' join.
# usage: joined_passes.sh TARVOTILES TERRAIN
set -u
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-tiles-passes.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $1"; exit 1; }
cp "$2" "$work/terrain.raw"
cd "$work" || exit 1
"$script" -relax -s 2 -- -weather -e 0.001 -- terrain.raw 3 3 -d 1 -ce > passes.raw || fail "tarvotiles -relax -weather"
"$script" terrain.raw 3 3 -d 1 -ce > joined.raw || fail "tarvotiles"
tarvorelax joined.raw -s 2 -oraw > relaxed.raw 2> /dev/null || fail "tarvorelax"
tarvoweather relaxed.raw -e 0.001 -oraw > weathered.raw 2> /dev/null || fail "tarvoweather"
cmp -s passes.raw weathered.raw || fail "the passes differ from tarvorelax and tarvoweather on the join"
"$script" -relax -s 2 terrain.raw 3 3 -ce 2> err && fail "-relax without -- ran"
grep -q "needs its words ended by --" err || fail "-relax without --: $(cat err)"
echo ok
