#!/usr/bin/env bash
# How soon the indicator follows a page's load when the policy is known:
# the demo shop's page reloaded LOADS times (20 unless given) in one
# window, each time from the "loaded" line to the first indicator line after
# it that is no longer Checking, as the lines arrive. Prints the median and
# the slowest; fails when the median passes LIMIT_MS.
# Arguments: PELLUCIN SOURCE_DIR BROWSER SCREENSHOT_DIR LIMIT_MS [LOADS]
source "$(dirname "$0")/lib.sh"
limit=$5
loads=${6:-20}

delays="$(dirname "$0")/indicator-delays.py"

url=$(page www.shop.example)
"$browser" "$url" --report --data-dir "$data" "${resolve[@]}" 2>"$work/errors" | python3 -u "$delays" stamp >"$work/window" &
# The first load fetches the policy; every later one finds it cached.
wait_for "$work/window" '"indicator":"Matched"' || { echo "FAIL: the first load was not checked"; cat "$work/window" "$work/errors"; exit 1; }
xdotool search --sync --name "Corvane Pellucin" windowfocus --sync 2>/dev/null || true
for load in $(seq 2 $((loads + 1))); do
    sleep 0.3
    xdotool key F5
    wait_for "$work/window" '"indicator":"Matched"' "$load" || { echo "FAIL: reload $load was not checked"; tail -5 "$work/window"; exit 1; }
done
kill $(jobs -p) 2>/dev/null

python3 "$delays" measure "$work/window" "load finished -> final indicator, policy cached" "$limit"
