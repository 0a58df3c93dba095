#!/bin/sh
# A heightmap as the terrain: a 12 x 10 grey PNG cut into 2 x 2 tiles,
# refined and joined: the join of its RAW conversion, judged.  Skipped
# where the programs do not read PNG heightmaps.
# usage: heightmap.sh TARVOTILES_DIR JUDGE
set -u
PATH=$1:$PATH
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-tiles-heightmap.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work/height.png" <<'PNG'
import struct, sys, zlib
w, h = 12, 10
rows = b"".join(b"\0" + bytes((x * 17 + y * 29) % 256 for x in range(w)) for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PNG
if ! tarvorecode "$work/height.png" -oraw > "$work/height.raw" 2> /dev/null || [ ! -s "$work/height.raw" ]; then
  echo "PNG heightmaps are not read by this build: skipped"
  exit 77
fi
# The judge reads the terrain's extent from RAW; the tiles are cut from the PNG.
tarvotiles -j 2 "$work/height.png" 2 2 -d 1 -ce > "$work/joined.raw" || { echo "FAIL: tarvotiles on a PNG"; exit 1; }
tarvotiles -j 2 "$work/height.raw" 2 2 -d 1 -ce | cmp -s - "$work/joined.raw" ||
  { echo "FAIL: the PNG and its RAW give different joins"; exit 1; }
exec "$2" "$1/tarvotiles" "$work/height.raw" 2 2 -- -d 1 -ce
