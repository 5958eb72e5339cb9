#!/usr/bin/env bash
# The dialogs of pellucin-browser on a display without a screen (run under
# xvfb-run and dbus-run-session): a long list still fits with its OK, help
# links stay in the help viewer, Embedded Content is modal while the
# viewers opened from it are not, it greys its policy buttons and marks its
# sort, the host's access keys leave the dialogs' own alone, and no dialog
# uses an access key twice. Screenshots of each dialog.
# Arguments: PELLUCIN SOURCE_DIR BROWSER SCREENSHOT_DIR
source "$(dirname "$0")/lib.sh"
shots=$shots/dialogs
mkdir -p "$shots"
shot() { sleep 1; import -window root "$shots/$1.png"; }
focus() { xdotool search --sync --limit 1 --name "^$1\$" windowfocus --sync 2>/dev/null; }
menu() { # opens the indicator's menu over the browser window and chooses by keys
    focus "Example News - Corvane Pellucin"
    xdotool key ctrl+F12
    sleep 0.5
    xdotool key "$@"
}
opened() { check "$1 opens" 0 0 "$work/window" "{\"dialog\":\"$1\""; }

# Sixty no-prompt sites, added out of order.
for i in $(seq 60 -1 1); do "$pellucin" sites add "http://site$i.example/" --data-dir "$data" >/dev/null; done
"$pellucin" cookies site http://www.news.example/ always --data-dir "$data" >/dev/null
"$pellucin" settings hotkey ctrl f12 --data-dir "$data" >/dev/null
"$browser" "$(page www.news.example)" --report --data-dir "$data" "${resolve[@]}" >"$work/window" 2>"$work/errors" &
wait_for "$work/window" '"indicator":"EmbeddedMismatch"'
sleep 1

# 1. The long list: the dialog fits the 900 pixel screen, OK included.
menu p n
wait_for "$work/window" '"dialog":"No-prompt web sites"'
shot no-prompt-sites-60
eval "$(xdotool search --sync --limit 1 --name '^No-prompt web sites$' getwindowgeometry --shell)"
echo "top $Y height $HEIGHT" >"$work/geometry"
check "sixty no-prompt sites: the dialog ends on the screen" "$((Y + HEIGHT <= 900 ? 0 : 1))" 0 "$work/geometry" "height"
xdotool key Escape

# 2. Help: a link to another topic opens in the help viewer.
menu h
wait_for "$work/window" '"window":"Corvane Pellucin Help","page"'
focus "Corvane Pellucin Help"
shot help
# The second link of the index: the first is the cookie settings'.
xdotool key Tab Tab Return
wait_for "$work/window" 'help-privacypreferencesettings.html"}'
check "a help link opens its topic in the help viewer" 0 0 "$work/window" '{"window":"Corvane Pellucin Help","page":"file://'
check "the linked topic is there" 0 0 <(grep 'help-privacypreferencesettings' "$work/window") '"page":"file://'
shot help-link
xdotool key Escape

# 3. Embedded Content: policy buttons greyed until a row is chosen; a
# header click sorts and marks its column.
menu s e
wait_for "$work/window" '"window":"Embedded Content","policyButtons"'
check "Embedded Content opens with its policy buttons greyed" 0 0 "$work/window" '{"window":"Embedded Content","policyButtons":false,"sort":[0,0,0,0]}'
focus "Embedded Content"
shot embedded-content
# Window-relative points of the URL header and the first row.
content=$(xdotool search --limit 1 --name '^Embedded Content$')
xdotool mousemove --window "$content" 40 62 click 1
wait_for "$work/window" '"sort":[250,0,0,0]'
check "a click on URL sorts it ascending and marks it" 0 0 "$work/window" '"sort":[250,0,0,0]'
xdotool mousemove --window "$content" 40 88 click 1
sleep 0.5
shot embedded-content-selected
check "choosing a row with a known check enables the policy buttons" 0 0 "$work/window" '{"window":"Embedded Content","policyButtons":true,"sort":[250,0,0,0]}'
focus "Embedded Content"

# 4. Embedded Content is modal until it closes; the summary opened from it
# is not, and gives the keys back to it when it closes.
xdotool key alt+s
wait_for "$work/window" '{"window":"Policy Summary","page"'
check "the summary opens from Embedded Content" 0 0 "$work/window" '{"window":"Policy Summary","page":"file://'
shot policy-summary-over-embedded-content
focus "Policy Summary"
xdotool key Escape
sleep 0.5
xdotool search --name '^Policy Summary$' >"$work/out" 2>&1
echo "found: $?" >>"$work/out"
check "the summary takes its own keys: Escape closes it" 0 0 "$work/out" "found: 1"
menus=$(grep -c '^{"menu"' "$work/window")
focus "Example News - Corvane Pellucin"
xdotool key ctrl+F12
sleep 0.5
check "the browser window takes no input while Embedded Content is open" "$(grep -c '^{"menu"' "$work/window")" "$menus" "$work/window" '{"window":"Embedded Content"'
xdotool key Escape
sleep 0.5
xdotool search --name '^Embedded Content$' >"$work/out" 2>&1
echo "found: $?" >>"$work/out"
check "the keys went to Embedded Content: Escape closed it" 0 0 "$work/out" "found: 1"

# 5. Access keys: Alt+C in the privacy dialog is its own "&Custom", not the
# host's Cancel; F10 then C opens "&Cookies..." at once.
menu p p
wait_for "$work/window" '"dialog":"Privacy Preference Settings"'
xdotool key alt+c
shot privacy-settings-custom
xdotool key Return
sleep 1
"$pellucin" prefs --data-dir "$data" >"$work/prefs" 2>&1
check "Alt+C chooses Custom in the privacy dialog" 0 0 "$work/prefs" "Privacy level: custom"
focus "Example News - Corvane Pellucin"
xdotool key F10
sleep 0.5
xdotool key c
wait_for "$work/window" '"dialog":"Cookie Settings"'
opened "Cookie Settings"
shot cookie-settings
xdotool key alt+c alt+s
wait_for "$work/window" '"dialog":"Select Custom Cookie Settings"'
shot custom-cookie-settings
xdotool key Escape Escape

# 6. The other dialogs, photographed.
focus "Example News - Corvane Pellucin"
xdotool key F10
sleep 0.5
xdotool key s
wait_for "$work/window" '"dialog":"Cookie Settings for : '
shot site-cookie-settings
xdotool key Escape
focus "Example News - Corvane Pellucin"
xdotool key F10
sleep 0.5
xdotool key o
wait_for "$work/window" '"dialog":"Cookie Override Site List"'
shot cookie-override-list
xdotool key Escape
focus "Example News - Corvane Pellucin"
xdotool key F10
sleep 0.5
xdotool key h
wait_for "$work/window" '"dialog":"Cookie History"'
shot cookie-history
xdotool key Escape
menu p o
wait_for "$work/window" '"dialog":"Select Other Settings"'
shot other-settings
xdotool key Escape
menu a
wait_for "$work/window" '"dialog":"About Pellucin"'
shot about
xdotool key Escape
menu s v
wait_for "$work/window" '"dialog":"Policy"'
shot policy-source
xdotool key Escape
# 7. Within each dialog every access key is used once.
grep '^{"accessKeys"' "$work/window" >"$work/keys"
echo "dialogs shown: $(wc -l <"$work/keys")" >>"$work/keys"
check "the privacy dialog's access keys are listed" 0 0 "$work/keys" '{"accessKeys":"Privacy Preference Settings","keys":"'
while IFS= read -r line; do
    keys=$(sed 's/.*"keys":"\(.*\)"}$/\1/' <<<"$line")
    repeated=$(fold -w1 <<<"$keys" | sort | uniq -d | tr -d '\n')
    echo "$line" >"$work/out"
    check "access keys used once${repeated:+ (repeated: $repeated)}" "${#repeated}" 0 "$work/out" "accessKeys"
done < <(grep '^{"accessKeys"' "$work/window")
echo "ALSA lines: $(grep -c ALSA "$work/errors")" >"$work/alsa"
check "no sound library noise on stderr" 0 0 "$work/alsa" "ALSA lines: 0"

finish
