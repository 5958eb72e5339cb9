# Helpers for the desktop browser's tests, on top of the command-line ones:
# the demo web served for the test with its --resolve options, the address
# of a demo site, and waiting for a report line. Source it with the test's
# arguments: PELLUCIN SOURCE_DIR BROWSER SCREENSHOT_DIR.
source "$(dirname "${BASH_SOURCE[0]}")/../cli/lib.sh"
browser=$3
shots=$4
export ASAN_OPTIONS=detect_leaks=0 NO_AT_BRIDGE=1
# The engine keeps its own data under the user's directories: the test's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" XDG_STATE_HOME="$work/home/state"
mkdir -p "$shots"

serve_demo_web

# The root address of a demo site.
page() { grep -o "http://$1:[0-9]*/" "$work/web.txt" | head -1; }

# Waits up to 30 s until a file has COUNT (1 unless given) lines containing TEXT.
wait_for() { # file, text, count
    for _ in $(seq 300); do [[ $(grep -cF -- "$2" "$1" 2>/dev/null) -ge ${3:-1} ]] && return 0; sleep 0.1; done
    return 1
}

# A check that the browser's standard error holds no sanitizer report.
no_asan() { # description, stderr file
    if grep -q "AddressSanitizer" "$2"; then
        echo "FAIL: $1"; cat "$2"; failures=$((failures + 1))
    else
        passes=$((passes + 1))
    fi
}

# Gives the window of that title the keyboard: there may be no window manager.
focus() { timeout 20 xdotool search --sync --name "$1" windowfocus --sync 2>/dev/null; sleep 0.3; }
