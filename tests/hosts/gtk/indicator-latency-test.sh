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

# Each line of the browser's report after the time it arrived, in ms.
stamp() {
    python3 -u -c '
import sys, time
for line in sys.stdin:
    print("%.3f %s" % (time.monotonic() * 1000, line), end="", flush=True)'
}

url=$(page www.shop.example)
"$browser" "$url" --report --data-dir "$data" "${resolve[@]}" 2>"$work/errors" | stamp >"$work/window" &
# The first load fetches the policy; every later one finds it cached.
wait_for "$work/window" '"indicator":"Matched"' || { echo "FAIL: the first load was not checked"; cat "$work/window" "$work/errors"; exit 1; }
xdotool search --sync --name "Corvane Pellucin" windowfocus --sync 2>/dev/null || true
for load in $(seq 2 $((loads + 1))); do
    sleep 0.3
    xdotool key F5
    wait_for "$work/window" '"indicator":"Matched"' "$load" || { echo "FAIL: reload $load was not checked"; tail -5 "$work/window"; exit 1; }
done
kill $(jobs -p) 2>/dev/null

# The milliseconds from each load after the first to its final state.
python3 - "$work/window" "$limit" <<'PYTHON'
import json, statistics, sys
loaded, delays = None, []
for line in open(sys.argv[1]):
    at, _, text = line.partition(" ")
    try:
        value = json.loads(text)
    except ValueError:
        continue
    if "loaded" in value:
        loaded = float(at)
    elif loaded is not None and value.get("indicator") not in (None, "Checking"):
        delays.append(float(at) - loaded)
        loaded = None
delays = delays[1:]
if not delays:
    print("FAIL: no reload reached its final state")
    sys.exit(1)
median = statistics.median(delays)
print("load finished -> final indicator: median %.1f ms, slowest %.1f ms over %d loads" % (median, max(delays), len(delays)))
if median > float(sys.argv[2]):
    print("FAIL: the median passes %s ms" % sys.argv[2])
    sys.exit(1)
PYTHON
