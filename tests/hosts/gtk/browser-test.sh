#!/usr/bin/env bash
# pellucin-browser on a display without a screen (run under xvfb-run and
# dbus-run-session): the indicator reaches what `pellucin check` reports for
# the same pages of the demo web, the menu and its greyed items, dialogs,
# a form warning answered No, and a broadcast from another process.
# Arguments: PELLUCIN SOURCE_DIR BROWSER SCREENSHOT_DIR
source "$(dirname "$0")/lib.sh"
form_target=$(sed -n 's/^A form that warns posts to //p' "$work/web.txt")

# "STATE|TOOLTIP" of a JSON line, both as escaped in JSON.
state_of() {
    sed -E 's/.*"indicator":"([^"]*)".*"tooltip":"((\\.|[^"\\])*)".*/\1|\2/'
}

# 1. Each page's indicator and tooltip as `pellucin check` gives them.
for host in www.shop.example www.news.example ads.example www.plain.example www.header.example; do
    url=$(page "$host")
    "$pellucin" check "$url" --json --data-dir "$data" "${resolve[@]}" >"$work/check.json" 2>&1
    expected=$(state_of <"$work/check.json")
    timeout 120 "$browser" "$url" --report --exit-when-done --data-dir "$data" "${resolve[@]}" >"$work/report" 2>"$work/errors"
    status=$?
    echo "[$expected]" >"$work/expected"
    actual=$(grep '^{"url"' "$work/report" | tail -1 | state_of)
    check "$host: the browser shows what check reports" "$status" 0 "$work/expected" "[${actual:-no indicator line}]"
done

# 2. The menu, a dialog and the about box, by the default shortcut key,
# CTRL+F12, which reaches the window (CTRL+ALT with a function key switches
# consoles on X servers).
url=$(page www.news.example)
"$browser" "$url" --report --data-dir "$data" "${resolve[@]}" >"$work/window" 2>"$work/errors" &
window=$!
wait_for "$work/window" '"indicator":"EmbeddedMismatch"'
sleep 1
# No window manager gives the window the keyboard; the test does.
xdotool search --sync --name "Example News - Corvane Pellucin" windowfocus --sync 2>/dev/null || true
import -window root "$shots/browser-window.png"
xdotool key ctrl+F12
wait_for "$work/window" '{"menu":'
sleep 0.5
import -window root "$shots/menu-245.png"
grep '^{"menu":' "$work/window" >"$work/menu"
check "the menu offers the site's commands" 0 0 "$work/menu" '{"text":"About This &Site","command":0,"greyed":false,"submenu":[{"text":"Policy &Summary...","command":32787,"greyed":false}'
check "Return to Title Bar is greyed on the title bar" 0 0 "$work/menu" '{"text":"Return Pellucin to Title Bar","command":32808,"greyed":true}'
# Opens the indicator's menu, chooses by the keys given, and photographs
# what opened under the name given last.
choose() {
    xdotool key ctrl+F12
    sleep 0.5
    xdotool key "${@:1:$#-1}"
    sleep 1.5
    import -window root "$shots/${!#}.png"
}
opened() { check "$1 opens" 0 0 "$work/window" "{\"dialog\":\"$1\""; }
choose p o other-settings
xdotool key alt+a alt+o
sleep 1
opened "Select Other Settings"
"$pellucin" settings --data-dir "$data" >"$work/settings" 2>&1
check "the other settings dialog stores its boxes" 0 0 "$work/settings" "Disable all sounds (all-sounds off):          yes"
choose a about
xdotool key Return
opened "About Pellucin"
choose s e embedded-content
xdotool key Escape
opened "Embedded Content"
choose s s policy-summary
xdotool key Escape
opened "Policy Summary"
choose s v policy-source
xdotool key Escape
opened "Policy"
choose p n no-prompt-sites
xdotool key alt+w alt+o
sleep 1
opened "No-prompt web sites"
"$pellucin" sites --data-dir "$data" >"$work/sites" 2>&1
check "the no-prompt sites dialog stores its box" 0 0 "$work/sites" "Do not warn me about forms on any site: yes"
choose p n no-prompt-sites-again
xdotool key alt+w alt+o
sleep 1
choose h help
# A topic reached by a link, then back: BackSpace and Alt+Left.
help_pages() { grep -c '{"window":"Corvane Pellucin Help","page":"file://[^"]*/help.html"}' "$work/window"; }
for back in BackSpace alt+Left; do
    before=$(grep -c '/help-cookiepreferences.html"}' "$work/window")
    xdotool key Tab Return
    wait_for "$work/window" '/help-cookiepreferences.html"}' $((before + 1))
    sleep 0.5
    [[ $back == BackSpace ]] && import -window root "$shots/help-topic.png"
    pages=$(help_pages)
    xdotool key "$back"
    wait_for "$work/window" '/help.html"}' $((pages + 1))
    check "$back goes back from a help topic" $(( $(help_pages) > pages ? 0 : 1 )) 0 "$work/window" "help-cookiepreferences.html"
done
xdotool key Escape
opened "Corvane Pellucin Help"
# Privacy settings: High, then OK, stores the level and checks the page
# again.
choose p p privacy-settings
xdotool key alt+i
sleep 0.5
import -window root "$shots/privacy-settings.png"
xdotool key Return
sleep 2
opened "Privacy Preference Settings"
"$pellucin" prefs --data-dir "$data" >"$work/prefs" 2>&1
check "the privacy dialog stores the level chosen" 0 0 "$work/prefs" "Privacy level: high"
# The cookie settings, from the window's own menu: Never allow, then OK.
xdotool key F10
sleep 0.5
xdotool key Return
sleep 1.5
xdotool key alt+n
sleep 0.3
import -window root "$shots/cookie-settings.png"
xdotool key alt+o
sleep 1
"$pellucin" cookies --data-dir "$data" >"$work/cookies" 2>&1
check "the cookie dialog stores the mode chosen" 0 0 "$work/cookies" "Cookie mode: never"
opened "Cookie Settings"
xdotool key F10
sleep 0.5
xdotool key h
sleep 1.5
import -window root "$shots/cookie-history.png"
xdotool key alt+o
sleep 0.5
opened "Cookie History"

# Moving the icon: "Move Pellucin", then a click puts it there and stores
# the place; "Return Pellucin to Title Bar" puts it back.
settings="$XDG_CONFIG_HOME/corvane-pellucin/settings"
xdotool key ctrl+F12
sleep 0.5
xdotool key Down Down Down Down Down Down Down Return
sleep 0.5
xdotool mousemove 600 480
sleep 0.3
xdotool mousemove 610 500 click 1
sleep 1
import -window root "$shots/indicator-moved.png"
check "a moved icon's place is stored" 0 0 "$settings" "x_position=610"
check "off the title bar" 0 0 "$settings" "on_titlebar=0"
# The moved icon is a small window of its own; without a window manager the
# keys go where the pointer is, so the pointer goes back to the page.
xdotool mousemove 300 300
xdotool search --sync --name "Example News - Corvane Pellucin" windowfocus --sync 2>/dev/null || true
xdotool key ctrl+F12
sleep 0.5
xdotool key Down Down Down Down Down Down Down Down Return
sleep 1
check "back on the title bar" 0 0 "$settings" "on_titlebar=1"
# The tour opens in a new window.
choose t tour
check "the tour opens in a new window" 0 0 "$work/window" "/tour.html\",\"indicator\":"

# 3. Broadcasts between processes on the session bus: disabling from a
# second browser's menu turns this window's indicator off; enabling there
# checks this window's page again.
"$browser" "$(page www.shop.example)" --report --data-dir "$data" "${resolve[@]}" >"$work/second" 2>>"$work/errors" &
second=$!
wait_for "$work/second" '"indicator":"Matched"'
xdotool search --sync --name "Example Shop - Corvane Pellucin" windowfocus --sync 2>/dev/null || true
xdotool key ctrl+F12
sleep 0.5
xdotool key d
wait_for "$work/window" '"indicator":"Disabled"'
check "disabling in another process reaches this window" 0 0 "$work/window" '"indicator":"Disabled","tooltip":"Click here to use Corvane Pellucin"'
lines=$(wc -l <"$work/window")
xdotool key ctrl+F12
sleep 0.5
xdotool key e
sleep 3
check "enabling in another process checks this window's page again" 0 0 <(tail -n +$((lines + 1)) "$work/window") '"indicator":"EmbeddedMismatch"'
kill $second; wait $second 2>/dev/null
kill $window; wait $window 2>/dev/null

# 4. A form posted to a site whose policy does not match: the warning,
# answered No, cancels the submission.
cat >"$work/form.html" <<HTML
<html><body><form method="post" action="$form_target"><input name="email" value="a@b.example"></form>
<script>setTimeout(function () { document.forms[0].submit(); }, 300);</script></body></html>
HTML
"$browser" "file://$work/form.html" --report --data-dir "$data" "${resolve[@]}" >"$work/form" 2>"$work/errors" &
window=$!
sleep 4
import -window root "$shots/form-warning.png"
xdotool key Escape
wait_for "$work/form" '{"form":'
check "the form warning's No cancels the submission" 0 0 "$work/form" "{\"form\":\"$form_target\",\"cancelled\":true}"
kill $window; wait $window 2>/dev/null

finish
