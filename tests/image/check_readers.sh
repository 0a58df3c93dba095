#!/bin/sh
# Outside readers judge our pictures: pngcheck reads the 8- and 16-bit PNGs
# (grey, not interlaced, gAMA 2.2) and netpbm's pamfile the 8- and 16-bit
# PGMs (size and maxval).  The mesh and its 20 x 15 frame are those of the
# thick-terrain example.  Skips (77) when a reader is missing.
# usage: check_readers.sh BIN_DIR MESH
set -u
command -v pngcheck > /dev/null && command -v pamfile > /dev/null || exit 77
bin=$(cd "$1" && pwd)
mesh=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-image.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
expect() {  # expect FILE TEXT: the file holds the line fragment TEXT
  if grep -qF -- "$2" "$1"; then echo "ok   $1: $2"; else echo "FAIL $1 lacks: $2"; cat "$1"; fail=1; fi
}
view="-r 20 -d 0 -1 -1"
# shellcheck disable=SC2086
{
  "$bin/tarvoimage" "$mesh" $view -opng > "$work/g8.png" 2> /dev/null &&
  "$bin/tarvoimage" "$mesh" $view -q -opng > "$work/g16.png" 2> /dev/null &&
  "$bin/tarvoimage" "$mesh" $view -v -opng > "$work/v8.png" 2> /dev/null &&
  "$bin/tarvoimage" "$mesh" $view > "$work/g8.pgm" 2> /dev/null &&
  "$bin/tarvoimage" "$mesh" $view -q -v > "$work/v16.pgm" 2> /dev/null
} || { echo "FAIL tarvoimage did not run"; exit 1; }
for f in g8 g16 v8; do
  pngcheck -v "$work/$f.png" > "$work/$f.check" 2>&1 || { echo "FAIL pngcheck rejects $f.png"; fail=1; }
  expect "$work/$f.check" "chunk gAMA at offset"
  expect "$work/$f.check" ": 2.2000"
  expect "$work/$f.check" "No errors detected"
done
expect "$work/g8.check" "20 x 15 image, 8-bit grayscale, non-interlaced"
expect "$work/v8.check" "20 x 15 image, 8-bit grayscale, non-interlaced"
expect "$work/g16.check" "20 x 15 image, 16-bit grayscale, non-interlaced"
pamfile "$work/g8.pgm" > "$work/g8.pam" 2>&1 || fail=1
pamfile "$work/v16.pgm" > "$work/v16.pam" 2>&1 || fail=1
expect "$work/g8.pam" "PGM plain, 20 by 15  maxval 255"
expect "$work/v16.pam" "PGM plain, 20 by 15  maxval 65535"
exit $fail
