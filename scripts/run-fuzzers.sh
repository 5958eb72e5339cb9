#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while and reports.
# Usage: run-fuzzers.sh BUILD_DIR SECONDS
set -uo pipefail
build=$1
seconds=${2:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
corpus_dir=${PELLUCIN_CORPUS_DIR:-$top/../shared/corpus}

seeds_for() {
    case $1 in
        XmlNodeFuzzer) echo "$corpus_dir/realworld $corpus_dir/w3c-draft" ;;
        EvaluatorPolicyFuzzer) echo "$corpus_dir/realworld $top/examples" ;;
        EvaluatorRulesFuzzer) echo "$top/data/appel-low.xml $top/data/appel-medium.xml $top/data/appel-high.xml" ;;
        *) echo "$top/fuzz/seeds/${1%Fuzzer}" ;;
    esac
}

failed=0
for fuzzer in "$build"/fuzz/*Fuzzer "$build"/fuzz/*/*Fuzzer; do
    [[ -x $fuzzer ]] || continue
    name=$(basename "$fuzzer")
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work" "$build/fuzz-artifacts"
    seeds=()
    # libFuzzer takes seed directories; single seed files go into the work corpus.
    for seed in $(seeds_for "$name"); do
        if [[ -d $seed ]]; then seeds+=("$seed"); elif [[ -f $seed ]]; then cp "$seed" "$work/"; fi
    done
    log="$build/fuzz-artifacts/$name.log"
    "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/fuzz-artifacts/$name-" "$work" "${seeds[@]}" >"$log" 2>&1
    status=$?
    runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -n 1)
    if [[ $status -eq 0 ]]; then
        echo "$name: ok (${runs:-no summary}, corpus $(ls "$work" | wc -l) inputs)"
    else
        echo "$name: FAILED (status $status), see $log"
        grep -E 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -n 5
        failed=1
    fi
done
exit $failed
