#!/bin/sh
# The shards' JSON lines as one survey, and its report.
# Usage: merge.sh DIR   (DIR holds shard-*.jsonl; writes DIR/merged.jsonl and DIR/report.html)
set -eu
dir=${1:?usage: merge.sh DIR}
cat "$dir"/shard-*.jsonl >"$dir/merged.jsonl"
pellucin report "$dir/merged.jsonl" -o "$dir/report.html"
