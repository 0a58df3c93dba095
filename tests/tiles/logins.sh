#!/bin/sh
# The jobs sent through GNU parallel's --sshlogin ("2/:" is this machine
# under the login path: every word of a job on its command line, the tile
# named for transfer and its result for return), and with a shared work
# folder: the same bytes as the jobs run here.
# usage: logins.sh TARVOTILES_DIR TERRAIN
set -u
PATH=$1:$PATH
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-tiles-logins.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $1"; exit 1; }
cp "$2" "$work/terrain.raw"
cd "$work" || exit 1
tarvotiles -j 2 terrain.raw 3 2 -d 2 -ce -b 0.2 > here.raw || fail "tarvotiles -j 2"
tarvotiles -S 2/: terrain.raw 3 2 -d 2 -ce -b 0.2 > sent.raw 2> sent.err || fail "tarvotiles -S 2/:"
cmp -s here.raw sent.raw || fail "-S 2/: differs"
tarvotiles -S 2/: -shared -w "$work/shared" terrain.raw 3 2 -d 2 -ce -b 0.2 > shared.raw || fail "tarvotiles -S 2/: -shared"
cmp -s here.raw shared.raw || fail "-S 2/: -shared differs"
echo ok
