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

finish() {
    echo "$passes passed, $failures failed"
    [[ $failures -eq 0 ]]
}
