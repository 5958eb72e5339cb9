#!/bin/bash
# A survey as a Slurm array: task K of N checks shard K of urls.txt
# (pellucin reads K from SLURM_ARRAY_TASK_ID) and appends its JSON lines to
# out/shard-K.jsonl; a task run again (sbatch --requeue, or by hand) resumes
# its shard. Submit from a directory the nodes share, then merge when all
# tasks have ended:
#   mkdir -p out logs
#   job=$(sbatch --parsable deploy/survey-array.sh)
#   sbatch --dependency=afterany:$job --wrap 'deploy/merge.sh out'
#
# --array must run from 0 to N-1, with N the shard count below.
#SBATCH --job-name=pellucin-survey
#SBATCH --array=0-3
#SBATCH --cpus-per-task=4
#SBATCH --time=04:00:00
#SBATCH --output=logs/%x-%A_%a.log
shards=4

export XDG_CONFIG_HOME="${TMPDIR:-/tmp}/pellucin-config-$SLURM_ARRAY_TASK_ID"
pellucin check --from urls.txt --shard "auto/$shards" --jobs "$SLURM_CPUS_PER_TASK" --json \
    --data-dir "${TMPDIR:-/tmp}/pellucin-$SLURM_ARRAY_TASK_ID" --resume "out/shard-$SLURM_ARRAY_TASK_ID.jsonl"
status=$?
# 1: some URLs could not be checked, and their lines say why.
[ $status -le 1 ]
