#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build.
set -euo pipefail
build=$1
for program in "$build"/bench/*Bench; do
    echo "== $(basename "$program")"
    "$program" --benchmark_min_time=0.5
done
