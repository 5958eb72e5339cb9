#!/usr/bin/env bash
# The desktop browser's latency goals as figures, each on a screen of its
# own: load finished -> final indicator with the policy cached (the demo
# web), and for sites never seen, a round trip of 50 ms away. Fails when a
# figure could not be had or misses its goal.
# Arguments: BUILD_DIR SOURCE_DIR (a release build with the benchmarks)
set -uo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Runs a command on a screen of its own, its lines marked; what the screen,
# the session bus and the services it starts say comes only when it fails.
on_screen() {
    xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- sh -c 'exec "$@" >&3 3>&-' sh "$@" 3>&1 >"$work/errors" 2>&1 \
        | sed 's/^/desktop: /'
    [[ ${PIPESTATUS[0]} -eq 0 ]] || { tail -20 "$work/errors"; status=1; }
}

on_screen "$source_dir/tests/hosts/gtk/indicator-latency-test.sh" "$build/hosts/cli/pellucin" "$source_dir" \
    "$build/hosts/gtk/pellucin-browser" "$work/screenshots" 20
on_screen "$source_dir/bench/new-site-latency.sh" "$build" "$source_dir" 50
exit $status
