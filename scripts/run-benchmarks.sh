#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build, then the desktop
# browser's latency on a virtual screen.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for program in "$build"/bench/*Bench; do
    echo "== $(basename "$program")"
    "$program" --benchmark_min_time=0.5
done

echo "== desktop latency"
if [[ ! -x "$build/hosts/gtk/pellucin-browser" ]]; then
    echo "skipped: $build/hosts/gtk/pellucin-browser was not built (GTK 3, WebKitGTK 4.1 or libcanberra missing)"
elif ! command -v xvfb-run >/dev/null || ! command -v dbus-run-session >/dev/null || ! command -v xdotool >/dev/null; then
    echo "skipped: xvfb-run, dbus-run-session or xdotool is missing (scripts/install-deps.sh installs them)"
else
    "$source_dir/bench/desktop-latency.sh" "$build" "$source_dir"
fi
