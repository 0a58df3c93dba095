#!/bin/sh
# Speed and peak memory of tarvofractal next to OpenMesh's Loop subdivision,
# from the same icosahedron to the same number of triangles, OBJ out on both
# sides, in one interleaved series (timings on a shared machine swing: quote
# minima or medians).
#
#   cmake -S . -B build-bench -G Ninja -DTARVO_BENCH=ON && cmake --build build-bench
#   sh bench/fractal/run_bench.sh build-bench [RUNS]
#
# Prints per configuration the final triangle count, the minimum and median
# seconds, and the peak memory (maximum resident set) in bytes per final
# triangle.
set -u
build=$(cd "${1:-build-bench}" && pwd)
runs=${2:-5}
bin=$build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-fractal-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
"$bin/make_sphere" 0 raw > ico.raw
"$bin/make_sphere" 0 obj > ico.obj

# name|final triangles|command
configs="fractal -d 7|327680|$bin/tarvofractal ico.raw -d 7 -oobj
fractal -d 7 -mid|327680|$bin/tarvofractal ico.raw -d 7 -mid -oobj
fractal -d 7 -sph 1|327680|$bin/tarvofractal ico.raw -d 7 -sph 1 -oobj
openmesh loop 7|327680|$bin/loop_subdivide 7 ico.obj peer.obj
fractal -d 8|1310720|$bin/tarvofractal ico.raw -d 8 -oobj
fractal -d 8 -mid|1310720|$bin/tarvofractal ico.raw -d 8 -mid -oobj
fractal -d 8 -sph 1|1310720|$bin/tarvofractal ico.raw -d 8 -sph 1 -oobj
openmesh loop 8|1310720|$bin/loop_subdivide 8 ico.obj peer.obj
fractal -3 -d 9|393660|$bin/tarvofractal ico.raw -3 -d 9 -oobj"

: > results
i=0
while [ $i -lt "$runs" ]; do
  echo "$configs" | while IFS='|' read -r name tris cmd; do
    if /usr/bin/time -f "%e %M" -o timing $cmd > out.obj 2> /dev/null; then
      read -r secs kb < timing
      echo "$name|$tris|$secs|$kb" >> results
    else
      echo "$name|$tris|failed|0" >> results
    fi
  done
  i=$((i + 1))
done

printf '%-22s %9s %8s %8s %10s\n' configuration triangles "min s" "median s" "bytes/tri"
echo "$configs" | while IFS='|' read -r name tris cmd; do
  grep -F "$name|" results | cut -d'|' -f3,4 | sort -t'|' -k1,1n |
    awk -F'|' -v name="$name" -v tris="$tris" '
      { s[NR] = $1; if ($2 > kb) kb = $2 }
      END {
        med = (NR % 2) ? s[(NR + 1) / 2] : (s[NR / 2] + s[NR / 2 + 1]) / 2
        printf "%-22s %9d %8.2f %8.2f %10.1f\n", name, tris, s[1], med, kb * 1024 / tris
      }'
done
