#!/bin/sh
# The Slurm job-array script, run as Slurm would run it, one task at a time
# with SLURM_ARRAY_TASK_ID set by hand, then its join job: the joined mesh
# is the bytes tarvotiles writes itself.  bash -n checks both scripts.
# usage: slurm_array.sh SCRIPTS_DIR TERRAIN
set -u
scripts=$1
terrain=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-tiles-slurm.XXXXXX")
trap 'rm -rf "$work"' EXIT
PATH=$scripts:$PATH
fail() { echo "FAIL: $1"; exit 1; }
bash -n "$scripts/tarvotiles" || fail "bash -n tarvotiles"
bash -n "$scripts/tarvotiles.sbatch" || fail "bash -n tarvotiles.sbatch"
grep -q '^#SBATCH --job-name=' "$scripts/tarvotiles.sbatch" || fail "no #SBATCH lines"
n=$(tarvotiles -prepare "$work/dir" "$terrain" 3 2 -d 2 -ce -3) || fail "tarvotiles -prepare"
[ "$n" = 6 ] || fail "-prepare printed $n tiles, not 6"
bash "$scripts/tarvotiles.sbatch" "$work/dir" 2> /dev/null && fail "a task without SLURM_ARRAY_TASK_ID ran"
bash "$scripts/tarvotiles.sbatch" -join "$work/dir" 2> /dev/null && fail "the join ran before its tiles"
task=0
while [ $task -lt "$n" ]; do
  SLURM_ARRAY_TASK_ID=$task SLURM_CPUS_PER_TASK=2 bash "$scripts/tarvotiles.sbatch" "$work/dir" ||
    fail "array task $task"
  task=$((task + 1))
done
bash "$scripts/tarvotiles.sbatch" -join "$work/dir" || fail "the join job"
if command -v parallel > /dev/null 2>&1; then
  tarvotiles -j 2 "$terrain" 3 2 -d 2 -ce -3 > "$work/direct.raw" || fail "tarvotiles"
  cmp -s "$work/dir/joined.raw" "$work/direct.raw" || fail "the array's join differs from tarvotiles' own"
else
  [ -s "$work/dir/joined.raw" ] || fail "empty join"
fi
echo ok
