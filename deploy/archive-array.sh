#!/bin/bash
# An archive run as two Slurm arrays over warc.paths (Common Crawl's list:
# one path a line, relative to WARC_BASE, a URL or a mirror's folder). Task K
# of N takes the WARC files of shard K (pellucin reads K from
# SLURM_ARRAY_TASK_ID). Pass 1, "extract", copies their P3P documents to
# out/documents/part-K.warc.gz; pass 2, "judge", starts when every part is
# written, concatenates them (gzip-member WARC files concatenated are one)
# and judges the pages of its files with them, appending its lines to
# out/pages/shard-K.jsonl (a task run again resumes its shard). From a
# directory the nodes share:
#   mkdir -p logs
#   one=$(sbatch --parsable deploy/archive-array.sh extract)
#   two=$(sbatch --parsable --dependency=afterok:$one deploy/archive-array.sh judge)
#   sbatch --dependency=afterany:$two --wrap 'deploy/merge.sh out/pages'
# afterok: a document missing from the parts would read as "not archived".
#
# --array must run from 0 to N-1, with N the shard count below.
#SBATCH --job-name=pellucin-archive
#SBATCH --array=0-3
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --time=12:00:00
#SBATCH --output=logs/%x-%A_%a.log
shards=4
if [ "$1" != extract ] && [ "$1" != judge ]; then
    echo "usage: sbatch deploy/archive-array.sh extract|judge" >&2
    exit 2
fi
base=${WARC_BASE:-https://data.commoncrawl.org}
task=$SLURM_ARRAY_TASK_ID
tmp="${TMPDIR:-/tmp}/pellucin-archive-$SLURM_ARRAY_JOB_ID-$task"

export XDG_CONFIG_HOME="$tmp/config"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp" out/documents out/pages || exit 2
# The same names in both passes: a file's shard is a hash of its name.
sed "s|^|$base/|" warc.paths >"$tmp/files.txt" || exit 2
case $1 in
extract)
    pellucin archive extract --from "$tmp/files.txt" --shard "auto/$shards" -o "out/documents/part-$task.warc.gz"
    ;;
judge)
    cat out/documents/part-*.warc.gz >"$tmp/documents.warc.gz" || exit 2
    pellucin archive --from "$tmp/files.txt" --shard "auto/$shards" --documents "$tmp/documents.warc.gz" --json \
        --data-dir "$tmp/pellucin" --resume "out/pages/shard-$task.jsonl"
    status=$?
    # 1: some pages could not be checked, and their lines say why.
    [ $status -le 1 ]
    ;;
esac
