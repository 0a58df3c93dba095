#!/bin/bash
# tarvotiles under Slurm: one task of a job array refines one tile of a work
# folder that `tarvotiles -prepare` made on a folder every node sees, and a
# join job, started once every task has ended well, writes the joined mesh.
#
#   n=$(tarvotiles -prepare /shared/valley valley.raw 8 8 -d 3 -ce)
#   array=$(sbatch --parsable --array=0-$((n - 1)) tarvotiles.sbatch /shared/valley)
#   sbatch --dependency=afterok:$array tarvotiles.sbatch -join /shared/valley
#
# SLURM_ARRAY_TASK_ID is the tile; the joined mesh is DIR/joined.raw (or
# .tin).  The #SBATCH lines are defaults that sbatch's own options override
# (--cpus-per-task, --mem, --time, --partition ...); a task's tarvofractal
# uses the CPUs Slurm gives it.  The programs come from the tarvokit
# package installed on every node.
#SBATCH --job-name=tarvotiles
#SBATCH --output=tarvotiles-%A_%a.out
#SBATCH --cpus-per-task=4
#SBATCH --mem=8G
#SBATCH --time=04:00:00
set -euo pipefail

if [[ "${1:-}" == -join ]]; then
  (($# == 2)) || { echo "usage: tarvotiles.sbatch -join DIR" >&2; exit 2; }
  key=$(cat "$2/key")
  tarvotiles -join "$2" > "$2/joined.$key.part"
  mv "$2/joined.$key.part" "$2/joined.$key"
  exit 0
fi
(($# == 1)) || { echo "usage: sbatch --array=0-N tarvotiles.sbatch DIR" >&2; exit 2; }
if [[ -z "${SLURM_ARRAY_TASK_ID:-}" ]]; then
  echo "tarvotiles.sbatch: SLURM_ARRAY_TASK_ID is not set: submit it with sbatch --array" >&2
  exit 2
fi
export TARVO_THREADS=${SLURM_CPUS_PER_TASK:-1}
exec tarvotiles -tile "$1" "$SLURM_ARRAY_TASK_ID"
