#!/bin/sh
# tarvoclip throughput and peak memory: generates a RAW file of about 2 GB
# (copies of the level-8 icosphere, 1.31 million triangles each), trims it
# with one bound (-x 0.1, which cuts the sphere near its middle) in each
# cutting mode, prints MB/s of input and peak memory per run, and deletes
# the file.  Output goes to /dev/null unless OUT names a file.
#   bench/clip/run.sh BUILD_DIR [SCRATCH_DIR] [SIZE_MB] [RUNS]
# BUILD_DIR is a build configured with -DTARVO_BENCH=ON (for make_sphere).
set -eu
build=$(cd "$1" && pwd)
scratch=${2:-${TMPDIR:-/tmp}}
size_mb=${3:-2000}
runs=${4:-3}
out=${OUT:-/dev/null}
work=$(mktemp -d "$scratch/tarvo-clip-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/bin/make_sphere" 8 raw > sphere.raw
: > big.raw
while [ "$(stat -c %s big.raw)" -lt $((size_mb * 1000000)) ]; do cat sphere.raw >> big.raw; done
rm sphere.raw
bytes=$(stat -c %s big.raw)
cat big.raw > /dev/null  # start every mode from the page cache
echo "input: $bytes bytes, $(wc -l < big.raw) triangles"

for mode in -i -e -s; do
  for run in $(seq "$runs"); do
    /usr/bin/time -f "%e %U %S %M" -o time.txt "$build/bin/tarvoclip" big.raw -x 0.1 "$mode" > "$out" 2> messages
    set -- $(cat time.txt)
    wrote=$(sed -n 's/^Read [0-9]* triangles, wrote \([0-9]*\)$/\1/p' messages)
    awk -v m="$mode" -v r="$run" -v b="$bytes" -v e="$1" -v u="$2" -v s="$3" -v k="$4" -v w="$wrote" 'BEGIN {
      printf "mode %s run %d: %6.2f s (user %.2f, sys %.2f)  %6.1f MB/s  peak %5.1f MB  wrote %d\n",
             m, r, e, u, s, b / 1e6 / e, k / 1024, w }'
  done
done
