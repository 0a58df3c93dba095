#!/bin/sh
# tarvotiles refuses, with one message and status 2 and before any tile is
# cut, the tarvofractal options under which the two sides of a seam can
# differ, and its own usage errors.
# usage: refusals.sh TARVOTILES TERRAIN
set -u
script=$1
terrain=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-tiles-refusals.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086
  "$script" -w "$work/w" $words > "$work/out" 2> "$work/err"
  status=$?
  if [ "$status" != 2 ] || ! grep -q -- "$expected" "$work/err" || [ -s "$work/out" ] || [ -e "$work/w/cut/0.raw" ]; then
    echo "FAIL: tarvotiles $words: status $status, $(cat "$work/err")"
    failures=$((failures + 1))
  fi
  rm -rf "$work/w"
done <<TABLE
$terrain 2 2 -d 2|give -ce
$terrain 2 2 -d 2 -ce -at 0.1|-at refused
$terrain 2 2 -d 2 -ce -a 0.1|unknown tarvofractal option -a
$terrain 2 2 -ce -dt 0.1 7 7 0|-dt refused
$terrain 2 2 -ce -sph|-sph refused without a radius
$terrain 2 2 -ce -sph 0|-sph refused without a radius
$terrain 2 2 -ce -sph -d 2|-sph refused without a radius
$terrain 2 2 -ce -seed 3|-seed refused
$terrain 2 2 -ce -oobj|-o refused
$terrain 2 2 -ce -b|-b needs a value
$terrain 0 2 -ce|COLUMNS and ROWS
-o obj $terrain 2 2 -ce|-o takes raw or tin
-seed x $terrain 2 2 -ce|-seed takes a whole number
-q $terrain 2 2 -ce|unknown option -q
TABLE
[ "$failures" = 0 ] && echo "ok"
exit "$failures"
