#!/usr/bin/env python3
"""How soon the desktop browser's indicator follows each page's load, from
the lines of its --report.

  indicator-delays.py stamp
      copies standard input, each line after the time it arrived in ms
  indicator-delays.py measure FILE LABEL LIMIT_MS
      from such stamped lines, the ms from each "loaded" line to the first
      indicator line after it that is no longer Checking, for every load
      after the first; prints "LABEL: median, slowest over N loads (goal)"
      and fails when a load ended other than Matched or the median passes
      LIMIT_MS
"""
import json
import statistics
import sys
import time


def stamp():
    for line in sys.stdin:
        print("%.3f %s" % (time.monotonic() * 1000, line), end="", flush=True)


def measure(path, label, limit):
    loaded, delays = None, []
    for line in open(path):
        at, _, text = line.partition(" ")
        try:
            value = json.loads(text)
        except ValueError:
            continue
        if not isinstance(value, dict):
            continue
        if "loaded" in value:
            loaded = (float(at), value["loaded"])
        elif loaded is not None and value.get("indicator") not in (None, "Checking"):
            if value["indicator"] != "Matched":
                print("FAIL: the load of %s ended %s" % (loaded[1], value["indicator"]))
                return 1
            delays.append(float(at) - loaded[0])
            loaded = None
    # The first load is the browser's first: it starts what later ones find.
    delays = delays[1:]
    if not delays:
        print("FAIL: no load after the first reached its final state")
        return 1
    median = statistics.median(delays)
    print("%s: median %.1f ms, slowest %.1f ms over %d loads (goal at most %s ms)" % (label, median, max(delays), len(delays), limit))
    if median > float(limit):
        print("FAIL: the median passes %s ms" % limit)
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["stamp"]:
        stamp()
    elif sys.argv[1:2] == ["measure"] and len(sys.argv) == 5:
        sys.exit(measure(*sys.argv[2:]))
    else:
        sys.exit(__doc__)
