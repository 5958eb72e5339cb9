# Helpers for the command-line tests: a private data and config directory,
# and checks of exit status and output. Source it with PELLUCIN and
# SOURCE_DIR as the first two arguments of the test.
set -u
pellucin=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/data"
export XDG_CONFIG_HOME="$work/config"
failures=0
passes=0

check() { # description, command status, expected status, output file, expected text
    local description=$1 status=$2 expected=$3 output=$4 text=$5
    if [[ $status -ne $expected ]]; then
        echo "FAIL: $description: exit status $status, expected $expected"; cat "$output"; failures=$((failures + 1)); return
    fi
    if ! grep -qF -- "$text" "$output"; then
        echo "FAIL: $description: output lacks '$text'"; cat "$output"; failures=$((failures + 1)); return
    fi
    passes=$((passes + 1))
}

run() { "$pellucin" "$@" --data-dir "$data" >"$work/out" 2>&1; }

# Serves the demo web for the test, its lines in $work/web.txt, and reads
# its --resolve options into `resolve`.
serve_demo_web() {
    "$pellucin" demo --serve --data-dir "$work/web" >"$work/web.txt" 2>&1 &
    web=$!
    trap 'kill $web $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 100); do grep -q "^Visit them" "$work/web.txt" && break; sleep 0.1; done
    read -r -a resolve <<<"$(sed -n 's/^Visit them with these options://p' "$work/web.txt")"
    [[ ${#resolve[@]} -gt 0 ]] || { echo "FAIL: the demo web did not start"; cat "$work/web.txt"; exit 1; }
}

finish() {
    echo "$passes passed, $failures failed"
    [[ $failures -eq 0 ]]
}
