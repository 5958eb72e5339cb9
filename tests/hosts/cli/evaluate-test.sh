#!/usr/bin/env bash
# The evaluate command end to end, as a person runs it.
# Usage: evaluate-test.sh PELLUCIN SOURCE_DIR
source "$(dirname "$0")/lib.sh"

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
check "a file that is not there" $? 1 "$work/out" "pellucin: cannot read $work/absent.xml: No such file or directory"

run evaluate "$source_dir/examples/shop-medium.xml" --level extreme
check "an unknown level" $? 2 "$work/out" "--level takes low, medium or high"

run frobnicate
check "an unknown command" $? 2 "$work/out" "unknown command 'frobnicate'"

finish
