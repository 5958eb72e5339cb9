#!/usr/bin/env bash
# The desktop browser's cookies under Xvfb (run under xvfb-run and
# dbus-run-session): what each cookie choice leaves in WebKit's store on a
# page with the shop's own cookies (one from the page's Set-Cookie, one set
# by its script; its policy covers both and matches) and an advertiser's
# image that sets a cookie whose policy does not match; the cookie variant
# of the indicator; the cookie history, in its window and saved at exit.
# Arguments: PELLUCIN SOURCE_DIR BROWSER SCREENSHOT_DIR
source "$(dirname "$0")/lib.sh"
page="$(page www.shop.example)cookies.html"
cookies() { run cookies "$@" || cat "$work/out"; }
browse() { "$browser" "$page" --report --data-dir "$data" "${resolve[@]}" "$@"; }


# 1. Each choice, as WebKit's store holds the page's cookies once the check
# has ended: all three kept; the advertiser's deleted by its policy; all
# three again when its site is allowed over the general choice; none of
# the advertiser's when its site is refused over "always".
cases=(
    "mode always|"'{"cookies":["basket","seen","tracker"]'
    "mode match|"'{"cookies":["basket","seen"]'
    "site http://ads.example/ always|"'{"cookies":["basket","seen","tracker"]'
    "mode always;site http://ads.example/ never|"'{"cookies":["basket","seen"]'
)
for case in "${cases[@]}"; do
    IFS='|' read -r settings expected <<<"$case"
    rm -rf "$data" "$XDG_CONFIG_HOME"
    IFS=';' read -r -a commands <<<"$settings"
    for command in "${commands[@]}"; do
        read -r -a words <<<"$command"
        cookies "${words[@]}"
    done
    timeout 120 "$browser" "$page" --report --exit-when-done --data-dir "$data" "${resolve[@]}" >"$work/choice" 2>"$work/choice.err"
    check "cookies $settings: the store keeps what the choice keeps" $? 0 "$work/choice" "$expected"
    no_asan "cookies $settings" "$work/choice.err"
done

# 2. "Only if policies match": the advertiser's cookie is blocked, so the
# indicator shows the cookie variant; the Cookie History window lists the
# advertiser under the shop, and the history is saved when the window
# closes.
rm -rf "$data" "$XDG_CONFIG_HOME"
browse >"$work/match" 2>"$work/match.err" &
window=$!
wait_for "$work/match" '{"cookies":['
check "a blocked cookie shows the cookie variant" 0 0 "$work/match" '"indicator":"EmbeddedMismatchCookie"'
sleep 1
import -window root "$shots/cookie-indicator.png"
focus "^Cookies: .* - Corvane Pellucin$"
xdotool key F10
sleep 0.5
xdotool key h
wait_for "$work/match" '{"dialog":"Cookie History","text"'
check "the Cookie History window lists the advertiser under the shop" 0 0 "$work/match" \
    '{"dialog":"Cookie History","text":"www.shop.example: ads.example"}'
sleep 1
import -window root "$shots/cookie-history-third-party.png"
xdotool key Escape
sleep 0.5
focus "^Cookies: .* - Corvane Pellucin$"
xdotool key ctrl+q
timeout 30 tail --pid=$window -f /dev/null
wait $window
no_asan "the page under the default choice" "$work/match.err"
cookies history
check "the history is saved when the last window closes" 0 0 "$work/out" "third-party cookies from ads.example"

# 3. "Never allow": the store takes no cookie, and the page's script,
# which shows what it reads back in its title, reads none, after a reload
# either; with "always" it reads its own.
cookies mode always
browse >"$work/always" 2>&1 &
window=$!
timeout 60 xdotool search --sync --name "^Cookies: basket=1; seen=1 - Corvane Pellucin$" >"$work/out" 2>&1
check "always: the script reads the page's cookies back" $? 0 "$work/out" ""
kill $window; wait $window 2>/dev/null
rm -rf "$data" "$XDG_CONFIG_HOME"
cookies mode never
browse >"$work/never" 2>"$work/never.err" &
window=$!
wait_for "$work/never" '{"cookies":['
focus "^Cookies: none - Corvane Pellucin$"
xdotool key F5
wait_for "$work/never" '{"cookies":[' 2
check "never: nothing stored, after a reload either" \
    $(($(grep -cxF '{"cookies":[]}' "$work/never") == 2 ? 0 : 1)) 0 "$work/never" '{"cookies":[]}'
xdotool search --name "^Cookies: none - Corvane Pellucin$" >"$work/out" 2>&1
check "never: the page's script reads no cookie after the reload" $? 0 "$work/never" '{"loaded":'
kill $window; wait $window 2>/dev/null
no_asan "never" "$work/never.err"

finish
