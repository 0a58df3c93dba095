#!/bin/sh
# tarvoimage on the 1.31-million-triangle unit sphere at -r 512, -r 2048 -q
# and -v (PGM output): first the sampling pass alone (bench_xray: time per
# pass, samples per pass and per second), then the whole program (reading,
# sampling and output: seconds, samples per second, peak memory).
#   cmake -S . -B build-bench -G Ninja -DTARVO_BENCH=ON && cmake --build build-bench
#   bench/image/run.sh build-bench
# Timings on a loaded machine swing; run it a few times and take minima.
set -eu
build=$(cd "${1:-build-bench}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-image-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bin/make_sphere" 8 raw > "$work/sphere.raw"
cd "$work"

echo "Sampling pass alone:"
"$build/bin/bench_xray" sphere.raw --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out=pass.csv --benchmark_out_format=csv 2> /dev/null
# samples per pass of each case, in the order r512, r2048_q, r512_v
samples=$(awk -F, '/_median"/ { print $(NF - 1) }' pass.csv | tr '\n' ' ')
set -- $samples
echo
echo "Whole program:"
printf '%-12s %9s %14s %9s\n' options seconds samples/s peak-MB
for opts in "-r 512" "-r 2048 -q" "-v"; do
  n=$1
  shift
  # shellcheck disable=SC2086
  /usr/bin/time -f '%e %M' -o time.txt "$build/bin/tarvoimage" sphere.raw $opts > out.img 2> err.txt
  read -r seconds kb < time.txt
  printf '%-12s %9s %14s %9s\n' "$opts" "$seconds" "$(awk -v n="$n" -v s="$seconds" 'BEGIN { printf "%.3g", n / s }')" \
    "$((kb / 1024))"
done
