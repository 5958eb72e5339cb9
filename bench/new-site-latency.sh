#!/usr/bin/env bash
# How soon the indicator follows the load of a site the browser has never
# seen, RTT_MS away: the browser opens far1's page, which leads on to far2's,
# and so on, LOADS times (24 unless given) after the first. Each load's
# final state should come a round trip after it at most: its site's
# documents were asked for when its navigation began. Run it on a screen.
# With TRACE_DIR, the server's requests (as they arrived) and the browser's
# report lines are kept there, both stamped by the monotonic clock in ms.
# Arguments: BUILD_DIR SOURCE_DIR RTT_MS [LOADS] [TRACE_DIR]
set -u
build=$1
source_dir=$2
rtt=$3
loads=${4:-24}
trace=${5:-}
sites=$((loads + 1))
delays="$source_dir/tests/hosts/gtk/indicator-delays.py"
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait; rm -rf "$work"' EXIT
# The engine keeps its own data under the user's directories: the run's.
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
    XDG_STATE_HOME="$work/home/state" NO_AT_BRIDGE=1

"$build/bench/LatencyWebServer" "$rtt" "$sites" ${trace:+--trace} >"$work/port" 2>"$work/requests" &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(head -1 "$work/port")
[[ $port =~ ^[0-9]+$ ]] || { echo "FAIL: $build/bench/LatencyWebServer did not start: $(cat "$work/requests")"; exit 1; }
resolve=()
for site in $(seq "$sites"); do resolve+=(--resolve "far$site.example:$port:127.0.0.1"); done

"$build/hosts/gtk/pellucin-browser" "http://far1.example:$port/next/2.html" --report --data-dir "$work/data" "${resolve[@]}" \
    2>"$work/errors" > >(python3 -u "$delays" stamp >"$work/window") &
pids+=($!)
for _ in $(seq 1200); do
    [[ $(grep -cF '"indicator":"Matched"' "$work/window" 2>/dev/null) -ge $sites ]] && break
    sleep 0.1
done
[[ $(grep -cF '"indicator":"Matched"' "$work/window") -ge $sites ]] \
    || { echo "FAIL: the browser did not check all $sites sites within 120 s"; tail -5 "$work/window" "$work/errors"; exit 1; }
[[ -z $trace ]] || { mkdir -p "$trace" && cp "$work/requests" "$work/window" "$trace/"; }
python3 "$delays" measure "$work/window" "load finished -> final indicator for a new site at RTT $rtt ms" "$rtt"
