#!/usr/bin/env bash
# The browser window under Xvfb (run under xvfb-run and dbus-run-session):
# windows opened and closed while a check runs, the deadline of a page that
# never finishes loading, the moved indicator, Back and Forward, error
# pages, pop-up blocking on and off, --help without a display; screenshots
# of the window and of the indicator's states.
# Arguments: PELLUCIN SOURCE_DIR BROWSER SCREENSHOT_DIR
source "$(dirname "$0")/lib.sh"
settings="$XDG_CONFIG_HOME/corvane-pellucin/settings"
browse() { exec "$browser" "$@" --report --data-dir "$data" "${resolve[@]}"; }

# Waits until a file has a line containing TEXT (at most 30 s).

# 1. Without a display, --help and --version still answer.
env -u DISPLAY -u WAYLAND_DISPLAY "$browser" --help >"$work/out" 2>&1
check "--help needs no display" $? 0 "$work/out" "--exit-when-done"
env -u DISPLAY -u WAYLAND_DISPLAY "$browser" --version >"$work/out" 2>&1
check "--version needs no display" $? 0 "$work/out" "pellucin-browser "

# 2. While the first page's check runs (the slow site's policy takes
# seconds), a second window opens; the process still waits for the first
# page's verdict. Then the first window closes during its check: no freed
# window is touched, and the process says why it ends.
slow=$(page www.slow.example)
browse "$slow" --exit-when-done >"$work/two" 2>"$work/two.err" &
first=$!
wait_for "$work/two" '"indicator":"Checking"'
focus "Example Slow - Corvane Pellucin"
xdotool key ctrl+n
wait $first
check "a second window does not end the first page's check" $? 0 "$work/two" "{\"url\":\"$slow\",\"indicator\":\"Matched\""
no_asan "a second window during a check" "$work/two.err"

browse "$slow" --exit-when-done >"$work/closed" 2>"$work/closed.err" &
first=$!
wait_for "$work/closed" '"indicator":"Checking"'
focus "Example Slow - Corvane Pellucin"
xdotool key ctrl+n
sleep 1
focus "Example Slow - Corvane Pellucin"
xdotool key ctrl+w
timeout 30 tail --pid=$first -f /dev/null
wait $first
check "closing the first window during its check ends the run" $? 1 "$work/closed.err" "the first window closed before its page's check ended"
no_asan "closing the first window during its check" "$work/closed.err"

# 3. A page that never finishes loading ends by the check's deadline, with
# the state its check reached.
started=$(date +%s)
timeout 60 "$browser" "${slow}stalled.html" --report --exit-when-done --timeout 4 --data-dir "$data" "${resolve[@]}" \
    >"$work/stalled" 2>"$work/stalled.err"
status=$?
elapsed=$(($(date +%s) - started))
check "a page that never loads ends by the deadline" $status 0 "$work/stalled" "{\"url\":\"${slow}stalled.html\",\"indicator\":\"NoPolicy\""
echo "$elapsed seconds" >"$work/out"
check "well within the deadline and the grace after it ($elapsed s)" $((elapsed <= 15 ? 0 : 1)) 0 "$work/out" "seconds"

# 4. Back and Forward greyed without history; Ctrl+L, Alt+Left; the error
# page, direct and through the --resolve proxy, keeps the failed address.
shop=$(page www.shop.example)
closed=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
browse "$shop" --resolve "www.closed.example:$closed:127.0.0.1" >"$work/nav" 2>"$work/nav.err" &
window=$!
wait_for "$work/nav" '"indicator":"Matched"'
check "Back and Forward are greyed on the first page" 0 0 "$work/nav" "{\"loaded\":\"$shop\",\"back\":false,\"forward\":false}"
sleep 1
import -window root "$shots/browser-window.png"
focus "Example Shop - Corvane Pellucin"
xdotool key ctrl+l
xdotool type "$(page www.plain.example)"
xdotool key Return
plain=$(page www.plain.example)
wait_for "$work/nav" "{\"loaded\":\"$plain\""
check "after a second page Back is offered" 0 0 "$work/nav" "{\"loaded\":\"$plain\",\"back\":true,\"forward\":false}"
xdotool key alt+Left
wait_for "$work/nav" '"back":false,"forward":true}'
check "Alt+Left goes back, and Forward is offered" 0 0 "$work/nav" "{\"loaded\":\"$shop\",\"back\":false,\"forward\":true}"
# Nothing listens on the closed port: through the proxy that serves
# --resolve, and in a browser without it, where the engine itself fails.
address="http://www.closed.example:$closed/"
xdotool key ctrl+l
xdotool type "$address"
xdotool key Return
timeout 20 xdotool search --sync --name "Unable to load the page - Corvane Pellucin" >"$work/out" 2>&1
check "an error page through the proxy" $? 0 "$work/nav" "{\"loaded\":\"$address\",\"back\":true"
sleep 1
import -window root "$shots/error-page.png"
kill $window; wait $window 2>/dev/null
no_asan "browsing" "$work/nav.err"
address="http://127.0.0.1:$closed/"
"$browser" "$address" --report --data-dir "$data" >"$work/direct" 2>&1 &
window=$!
timeout 20 xdotool search --sync --name "Unable to load the page - Corvane Pellucin" >"$work/out" 2>&1
check "an error page when the engine cannot connect" $? 0 "$work/direct" "{\"loaded\":\"$address\""
sleep 1
check "an error page has nothing to check: Idle" 0 0 "$work/direct" "{\"url\":\"$address\",\"indicator\":\"Idle\""
kill $window; wait $window 2>/dev/null

# 5. Pop-ups: the page opens an advertisement as it loads. Allowed, it
# opens; blocked, it does not, nor does the one opened at a click, which
# looks like a pop-up (its size fixed by the page).
popup="$(page www.news.example)popup.html"
ads=$(page ads.example)
for blocking in off on; do
    "$pellucin" settings block-popups $blocking --data-dir "$data" >/dev/null
    browse "$popup" >"$work/popup-$blocking" 2>"$work/popup.err" &
    window=$!
    wait_for "$work/popup-$blocking" "{\"url\":\"$popup\",\"indicator\":\"Matched\""
    sleep 3
    if [[ $blocking == on ]]; then
        focus "Example News: Pop-up - Corvane Pellucin"
        xdotool key Return
        wait_for "$work/popup-$blocking" '{"popup":"blocked"}'
        check "with blocking on, the pop-up opened at a click is blocked" 0 0 "$work/popup-$blocking" '{"popup":"blocked"}'
        ! grep -qF "{\"url\":\"${ads}banner.html\"" "$work/popup-$blocking"
        check "with blocking on, no pop-up window is checked" $? 0 "$work/popup-$blocking" ""
    else
        check "with blocking off, the page's pop-up opens" 0 0 "$work/popup-$blocking" "{\"url\":\"${ads}banner.html\",\"indicator\":\"UnMatched\""
    fi
    kill $window; wait $window 2>/dev/null
done
"$pellucin" settings block-popups off --data-dir "$data" >/dev/null

# 6. The moved indicator: a small window of its own, at most 20 pixels
# high, transient for its browser window, placed from that window's corner.
sed -i -e 's/^on_titlebar=.*/on_titlebar=0/' -e 's/^x_position=.*/x_position=300/' -e 's/^y_position=.*/y_position=5/' "$settings"
browse "$shop" >"$work/moved" 2>"$work/moved.err" &
window=$!
wait_for "$work/moved" '"indicator":"Matched"'
sleep 1
import -window root "$shots/indicator-moved-window.png"
indicator=$(xdotool search --name "Corvane Pellucin indicator" | head -1)
xwininfo -id "$indicator" >"$work/geometry" 2>&1
height=$(sed -n 's/.*Height: //p' "$work/geometry")
width=$(sed -n 's/.*Width: //p' "$work/geometry")
check "the moved indicator is at most 20 px high (${height:-?})" $((${height:-99} <= 20 ? 0 : 1)) 0 "$work/geometry" "Height"
check "and as wide as its icon (${width:-?})" $((${width:-99} <= 24 ? 0 : 1)) 0 "$work/geometry" "Width"
xprop -id "$indicator" WM_TRANSIENT_FOR >"$work/transient" 2>&1
check "it belongs to its browser window" 0 0 "$work/transient" "WM_TRANSIENT_FOR(WINDOW): window id #"
browser_window=$(xdotool search --name "Example Shop - Corvane Pellucin" | head -1)
# The window's icon, and the class the desktop entry names.
xprop -id "$browser_window" WM_CLASS _NET_WM_ICON 2>&1 | cut -c1-80 >"$work/properties"
check "the window has its icon" 0 0 "$work/properties" "_NET_WM_ICON(CARDINAL) = "
class=$(sed -n 's/^StartupWMClass=//p' "$source_dir/hosts/gtk/desktop/corvane-pellucin.desktop")
check "the desktop entry names the window's class" 0 0 "$work/properties" "WM_CLASS(STRING) = \"$class\", \"$class\""
xdotool windowmove "$browser_window" 200 150
sleep 1
xwininfo -id "$indicator" >"$work/geometry" 2>&1
check "it moves with its window" 0 0 "$work/geometry" "Absolute upper-left X:  500"
kill $window; wait $window 2>/dev/null
sed -i 's/^on_titlebar=.*/on_titlebar=1/' "$settings"

# 7. Quit ends the process at once, though the demo web it serves holds a
# request that never ends.
"$browser" --demo --report --data-dir "$data" >"$work/demo" 2>"$work/demo.err" &
window=$!
wait_for "$work/demo" '{"loaded":"http://www.demo.example:'
port=$(grep -o '"loaded":"http://www.demo.example:[0-9]*' "$work/demo" | head -1 | grep -o '[0-9]*$')
focus "Corvane Pellucin"
xdotool key ctrl+l
xdotool type "http://www.slow.example:$port/stalled.html"
xdotool key Return
focus "Example Stalled - Corvane Pellucin"
sleep 1
started=$(date +%s%N)
xdotool key ctrl+q
timeout 30 tail --pid=$window -f /dev/null
elapsed=$((($(date +%s%N) - started) / 1000000))
echo "$elapsed ms" >"$work/out"
check "Ctrl+Q with a stalled request ends the process within two seconds ($elapsed ms)" $((elapsed <= 2000 ? 0 : 1)) 0 "$work/out" "ms"
kill $window 2>/dev/null; wait $window 2>/dev/null
no_asan "quitting with a stalled request" "$work/demo.err"

# 8. A new window's address entry is empty and has the keys; Escape there
# puts back the page's address in place of what was typed.
plain=$(page www.plain.example)
browse "$shop" >"$work/new" 2>"$work/new.err" &
window=$!
wait_for "$work/new" '"indicator":"Matched"'
focus "Example Shop - Corvane Pellucin"
xdotool key ctrl+n
sleep 2
# The newest window of the process: the one Ctrl+N opened.
xdotool windowfocus --sync "$(xdotool search --onlyvisible --pid $window | sort -n | tail -1)"
sleep 0.3
xdotool type "$plain"
xdotool key Return
wait_for "$work/new" "{\"loaded\":\"$plain\""
check "an address typed into a new window loads as typed" 0 0 "$work/new" "{\"loaded\":\"$plain\","
focus "Example Plain - Corvane Pellucin"
xdotool key ctrl+l
xdotool type "junk"
xdotool key Escape Return
wait_for "$work/new" "{\"loaded\":\"$plain\"" 2
check "Escape puts back the page's address" "$(grep -cF "{\"loaded\":\"$plain\"" "$work/new")" 2 "$work/new" "$plain"
kill $window; wait $window 2>/dev/null

# 9. A page of 370,000 elements (6 MB): the window's main loop goes on
# turning while the page is read and checked. Paragraphs, not one line of
# 370,000 inline boxes: the engine's own layout of such a line now and then
# spins for minutes before the page loads, which says nothing of ours.
mkdir -p "$work/big"
python3 -c "print('<!DOCTYPE html><html><head><title>Big</title></head><body>' + '<p class=x>y</p>' * 370000 + '</body></html>')" >"$work/big/index.html"
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/big" 0 >"$work/big.log" 2>&1 &
server=$!
wait_for "$work/big.log" "Serving HTTP"
big="http://127.0.0.1:$(grep -o 'port [0-9]*' "$work/big.log" | grep -o '[0-9]*')/"
"$browser" "$big" --report --exit-when-done --data-dir "$data" >"$work/bigpage" 2>"$work/bigpage.err"
status=$?
# A failure shows why the browser gave up.
grep -v "shader cache" "$work/bigpage.err" >>"$work/bigpage"
stall=$(grep -o '"longestStallMs":[0-9]*' "$work/bigpage" | grep -o '[0-9]*$')
check "a large page is checked" $status 0 "$work/bigpage" "{\"url\":\"$big\",\"indicator\":\"NoPolicy\""
check "the main loop never stops for long (${stall:-?} ms)" $((${stall:-99999} <= 500 ? 0 : 1)) 0 "$work/bigpage" "longestStallMs"
kill $server; wait $server 2>/dev/null

# 10. The eight states side by side, at 1x and 2x, and as a person with
# deuteranopia sees them.
states=(0 1 6 4 8 idle 10 2)
{
    echo "<html><body style='margin:0;background:#f6f5f4'><table><tr>"
    for scale in 16 32; do
        for state in "${states[@]}"; do
            echo "<td><img width=$scale height=$scale src='file://$source_dir/data/icons/pellucin-indicator-$state-symbolic.svg'></td>"
        done
        echo "</tr><tr>"
    done
    echo "</tr></table></body></html>"
} >"$work/states.html"
"$browser" "file://$work/states.html" --report --data-dir "$data" >"$work/states" 2>&1 &
window=$!
wait_for "$work/states" '{"loaded":'
sleep 1
import -window root -crop 400x160+0+0 "$shots/indicator-states.png"
convert "$shots/indicator-states.png" -color-matrix "0.367 0.861 -0.228 0.280 0.673 0.047 -0.012 0.043 0.969" \
    "$shots/indicator-states-deuteranopia.png"
kill $window; wait $window 2>/dev/null

# 11. The engine kept its own data in the test's directories, not the user's.
ls "$XDG_DATA_HOME/corvane-pellucin" >"$work/out" 2>&1
check "the engine's data is in the test's own directories" $? 0 "$work/out" "storage"

finish
