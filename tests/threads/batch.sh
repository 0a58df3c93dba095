#!/bin/sh
# Scale-out: a batch of stones, one per seed, run the way the README shows:
# xargs -P runs several jobs at once, each with TARVO_THREADS=1.  Every
# stone, its messages and its status must be those of the same command run
# on its own (with the default number of threads).
#   batch.sh BIN_DIR ICOSAHEDRON_RAW
set -eu
bin=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$2" "$work/icosahedron.raw"
cd "$work"
PATH="$bin:$PATH"
export PATH
unset TARVO_THREADS
stones=24
mkdir stones
seq "$stones" | TARVO_THREADS=1 xargs -P 6 -n 1 sh -c \
  'tarvofractal icosahedron.raw -d 4 -n 0.4 -seed "$1" -oobj > "stones/stone-$1.obj" 2> "stones/stone-$1.log"; echo $? > "stones/stone-$1.status"' sh
fail=0
for seed in $(seq "$stones"); do
  tarvofractal icosahedron.raw -d 4 -n 0.4 -seed "$seed" -oobj > alone.obj 2> alone.log && status=0 || status=$?
  if ! cmp -s alone.obj "stones/stone-$seed.obj" || ! cmp -s alone.log "stones/stone-$seed.log" ||
     [ "$status" != "$(cat "stones/stone-$seed.status")" ] || [ "$status" != 0 ]; then
    echo "stone $seed of the batch differs from the same command run alone (status $status)"
    fail=1
  fi
done
# Each job got its own seed: the stones differ.
if cmp -s stones/stone-1.obj stones/stone-2.obj; then
  echo "the stones of seeds 1 and 2 are the same"
  fail=1
fi
exit $fail
