#!/usr/bin/env bash
# The evaluate command end to end, as a person runs it.
# Usage: evaluate-test.sh PELLUCIN SOURCE_DIR
set -u
pellucin=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/data"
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

run evaluate "$source_dir/examples/shop-medium.xml"
check "a matching policy" $? 0 "$work/out" "Result: Matched"
check "the status sentence" 0 0 "$work/out" "Status: Example Shop's privacy policy  matches your preferences."
[[ -f "$data/appel-medium.xml" && -f "$data/BaseDataschema-std.xml" ]]
check "the data directory is seeded" $? 0 "$work/out" ""

run evaluate "$source_dir/examples/tracker-mismatch.xml" --level low --json
check "a policy that does not match, as JSON" $? 0 "$work/out" '"verdict":"unmatched"'
check "its reasons" 0 0 "$work/out" '"mismatches":["Site may share financial information'

run evaluate "file://localhost$source_dir/examples/reference-with-policies.xml#forum" --prefs "$source_dir/data/appel-high.xml" --summary "$work/forum.html"
check "a named policy inside a reference file" $? 0 "$work/out" "Result: Not matched"
check "the summary page" 0 0 "$work/forum.html" "Example News Privacy Practices"

printf '<POLICY><ENTITY>' >"$work/broken.xml"
run evaluate "$work/broken.xml"
check "a document that is not well formed" $? 1 "$work/out" "pellucin: XML parse error"

run evaluate "$source_dir/examples/reference-with-policies.xml#missing"
check "a policy name that the file lacks" $? 1 "$work/out" "pellucin: Valid policy not found"

run evaluate "$work/absent.xml"
check "a file that is not there" $? 1 "$work/out" "pellucin: cannot read the policy"

run evaluate "$source_dir/examples/shop-medium.xml" --level extreme
check "an unknown level" $? 2 "$work/out" "--level takes low, medium or high"

run frobnicate
check "an unknown command" $? 2 "$work/out" "unknown command 'frobnicate'"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
