#!/bin/sh
# The passes that run on the thread pool give the same bytes for any number
# of threads: every command below runs with TARVO_THREADS=1, 2 and 3 and
# with the default (every core this process may use), on meshes large
# enough to fill many chunks and blocks, and must write the same standard
# output and standard error and end with the same status each time.
#   same_bytes.sh BIN_DIR ICOSAHEDRON_RAW
set -eu
bin=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$2" "$work/ico.raw"
cd "$work"
PATH="$bin:$PATH"
export PATH
unset TARVO_THREADS
# A stone of 20480 triangles in RAW, TIN with sharp-edge normals (and with
# normals on some triangles only) and Radiance, and one of 81920 for the
# trimmer's rounds of input.
tarvofractal ico.raw -d 5 -n 0.3 -seed 3 > stone.raw 2> /dev/null
tarvorelax stone.raw -a 40 -otin > stone.tin 2> /dev/null
tarvorecode stone.raw -orad > stone.rad 2> /dev/null
# Normals on two triangles of every three only.
awk '/^n/ && NR % 9 < 3 { next } { print }' stone.tin > mixed.tin
tarvofractal ico.raw -d 6 -seed 4 > big.raw 2> /dev/null
# The readers' windows and blocks: the big mesh (more than one window of
# RAW text) in every input format, as RAW with a corner per line (records
# that run over line ends), and TIN with normals.
tarvorecode big.raw -oobj > big.obj 2> /dev/null
tarvorecode big.raw -ostl > big.stl 2> /dev/null
tarvorecode big.raw -oply > big.ply 2> /dev/null
tarvorelax big.raw -n -otin > big.tin 2> /dev/null
tarvorecode big.raw -oglb > big.glb 2> /dev/null
tarvorecode stone.tin -oglb > stone.glb 2> /dev/null
# PLY whose vertices repeat positions (one per normal at sharp edges).
tarvorelax big.raw -a 3 -oply > edges.ply 2> /dev/null
awk '{ print $1, $2, $3; print $4, $5, $6; print $7, $8, $9 }' big.raw > lines.raw

cat > commands <<'COMMANDS'
tarvorecode stone.raw -oraw
tarvorecode stone.tin -otin
tarvorecode stone.raw -orad
tarvorecode stone.tin -opov
tarvorecode stone.tin -orib
tarvorelax stone.raw -s 4 -t 0.7 -a 35 -otin
tarvorelax stone.raw -grow 0.05 -n -opov
tarvorelax stone.tin -t -s 2 -orib
tarvoimage stone.raw -r 300 -q
tarvoimage stone.raw -v -d 1 1 -0.5 -r 200 -opng
tarvoimage stone.raw -t 0.1 -r 250 -xb -0.5 0.8 -opng
tarvoclip big.raw -x 0.1
tarvoclip big.raw -x 0 +y 0.2 -ma 1e-6 -otin
tarvoclip big.raw -z 0 -i -orad
tarvoclip stone.tin -y 0 -otin
tarvoclip stone.rad -x 0 -e -orad
tarvorecode big.raw -oraw
tarvorecode lines.raw -oraw
tarvorecode big.tin -otin
tarvorecode big.obj -oobj
tarvorelax big.obj -i -s 1 -oobj
tarvorecode big.stl -otin
tarvorecode big.ply -otin
tarvorecode big.glb -otin
tarvorelax big.glb -s 1 -otin
tarvorecode stone.glb -otin
cat big.glb | tarvorecode - -oraw
tarvorecode edges.ply -oobj
tarvorelax big.tin -s 1 -otin
tarvoweather big.raw -e 0.001 -s 1
cat big.raw | tarvorecode - -otin
tarvorecode - -oobj < big.obj
tarvorecode stone.raw -oobj
tarvorecode stone.tin -oobj
tarvorecode mixed.tin -oobj
tarvorecode stone.raw -ostl
tarvorecode stone.tin -oply
tarvorecode mixed.tin -oply
tarvorecode big.raw -oply
tarvorecode stone.tin -oglb
tarvorecode mixed.tin -oglb
tarvorecode big.raw -oglb
tarvorecode stone.tin -oglbc
tarvorecode mixed.tin -oglbc
tarvorecode big.raw -oglbc
tarvorecode stone.tin -ohtml
tarvorecode big.raw -ohtml
tarvofractal ico.raw -d 5 -seed 6 -oobj
tarvofractal ico.raw -d 4 -sph 1 -seed 6 -oobj
COMMANDS

fail=0
while IFS= read -r cmd; do
  for threads in 1 2 3 default; do
    if [ "$threads" = default ]; then
      sh -c "$cmd" > "out.$threads" 2> "err.$threads" && status=0 || status=$?
    else
      TARVO_THREADS=$threads sh -c "$cmd" > "out.$threads" 2> "err.$threads" && status=0 || status=$?
    fi
    echo "$status" > "status.$threads"
  done
  for threads in 2 3 default; do
    for part in out err status; do
      if ! cmp -s "$part.1" "$part.$threads"; then
        echo "DIFFERENT ($part, TARVO_THREADS=$threads against 1): $cmd"
        head -c 2000 "err.$threads"
        fail=1
      fi
    done
  done
  if [ "$(cat status.1)" != 0 ]; then
    echo "FAILED (status $(cat status.1)): $cmd"
    fail=1
  fi
done < commands
exit $fail
