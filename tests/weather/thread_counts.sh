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
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-weather-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
"$2" "$3" -d 4 -ce -b 0.2 -n 0.3 -seed 2 > terrain.raw 2> /dev/null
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
        echo "FAIL ($threads threads, $part): tarvoweather $args"
        fail=1
      fi
    done
  done
done <<'TABLE'
terrain.raw -orad
terrain.raw -e 0.001 -s 3 -orad
terrain.raw -e -s 2 -otin
lonely.msh -e -s 2
TABLE
echo "$n commands compared with 1, 2, 3 and 8 threads"
exit $fail
