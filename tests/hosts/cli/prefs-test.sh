#!/usr/bin/env bash
# The privacy settings from the command line, as a person changes them.
# Usage: prefs-test.sh PELLUCIN SOURCE_DIR
source "$(dirname "$0")/lib.sh"

run prefs
check "the defaults" $? 0 "$work/out" "Privacy level: medium"

run prefs level high
check "choosing high" $? 0 "$work/out" "Privacy level: high"
[[ $(grep -c '\[x\]' "$work/out") -eq 12 ]]
check "all twelve boxes ticked at high" $? 0 "$work/out" ""

run prefs untick 316
check "clearing a box at high" $? 0 "$work/out" "Privacy level: custom"
[[ $(grep -c '\[x\]' "$work/out") -eq 11 ]] && grep -q '\[ \] 316' "$work/out"
check "the eleven other boxes stay ticked" $? 0 "$work/out" ""

run prefs
check "the custom level survives a restart" $? 0 "$work/out" "[ ] 316 health-use"

printf '<POLICY/>' >"$work/not-appel.xml"
run prefs import "$work/not-appel.xml"
check "importing a file that is no rule set" $? 1 "$work/out" "Importing Error: Invalid Appel File"
run prefs
check "a failed import changes nothing" $? 0 "$work/out" "Privacy level: custom"

run evaluate "$source_dir/examples/shop-medium.xml" --json
check "evaluate follows the custom level" $? 0 "$work/out" '"verdict":"matched"'
run prefs tick no-access
run evaluate "$source_dir/examples/tracker-mismatch.xml"
check "a tick changes the verdict's reasons" $? 0 "$work/out" "Site does not allow you to find out what data they have about you"

run prefs export "$work/mine.xml"
check "export" $? 0 "$work/out" "Privacy level: custom"
run prefs level low
run prefs import "$work/mine.xml"
check "import of the exported file" $? 0 "$work/out" "Privacy level: imported"
run evaluate "$source_dir/examples/tracker-mismatch.xml"
check "evaluate follows the imported level" $? 0 "$work/out" "Site does not allow you to find out what data they have about you"

run prefs level extreme
check "an unknown level" $? 2 "$work/out" "prefs level takes low, medium, high, custom or imported"

finish
