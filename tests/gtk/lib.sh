# Helpers for the desktop browser's tests, on top of the command-line ones:
# the demo web served for the test with its --resolve options, the address
# of a demo site, and waiting for a report line. Source it with the test's
# arguments: PELLUCIN SOURCE_DIR BROWSER SCREENSHOT_DIR.
source "$(dirname "${BASH_SOURCE[0]}")/../cli/lib.sh"
browser=$3
shots=$4
export ASAN_OPTIONS=detect_leaks=0 NO_AT_BRIDGE=1
mkdir -p "$shots"

serve_demo_web

# The root address of a demo site.
page() { grep -o "http://$1:[0-9]*/" "$work/web.txt" | head -1; }

# Waits up to 30 s until a report file has a line containing TEXT.
wait_for() { # file, text
    for _ in $(seq 300); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
