#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (or only TARGET) for a while,
# from the seeds fuzz/seeds.list gives it, and reports.
# Usage: run-fuzzers.sh BUILD_DIR [SECONDS [TARGET]]
set -uo pipefail
build=$1
seconds=${2:-60}
only=${3:-}
top=$(cd "$(dirname "$0")/.." && pwd)
corpus_dir=${PELLUCIN_CORPUS_DIR:-$top/../shared/corpus}

seeds_for() {
    local target seed
    while read -r target seed; do
        [[ $target == "$1" ]] || continue
        case $seed in
            corpus:*) echo "$corpus_dir/${seed#corpus:}" ;;
            *) echo "$top/$seed" ;;
        esac
    done < <(grep -v '^#' "$top/fuzz/seeds.list")
}

failed=0
for fuzzer in "$build"/fuzz/*Fuzzer "$build"/fuzz/*/*Fuzzer; do
    [[ -x $fuzzer ]] || continue
    name=$(basename "$fuzzer")
    [[ -z $only || $name == "$only" ]] || continue
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work" "$build/fuzz-artifacts"
    seeds=()
    # libFuzzer takes seed directories; single seed files go into the work corpus.
    for seed in $(seeds_for "$name"); do
        if [[ -d $seed ]]; then
            seeds+=("$seed")
        elif [[ -f $seed ]]; then
            cp "$seed" "$work/"
        else
            echo "$name: warning: no seed at $seed"
        fi
    done
    log="$build/fuzz-artifacts/$name.log"
    "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/fuzz-artifacts/$name-" "$work" "${seeds[@]}" >"$log" 2>&1
    status=$?
    runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -n 1)
    edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d ' ' -f 2)
    if [[ $status -eq 0 ]]; then
        echo "$name: ok (${runs:-no summary}, ${edges:-unknown} edges, corpus $(ls "$work" | wc -l) inputs)"
    else
        echo "$name: FAILED (status $status), see $log"
        grep -E 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -n 5
        failed=1
    fi
done
exit $failed
