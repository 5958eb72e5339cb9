#!/usr/bin/env bash
# What a careful user expects when things go wrong: failed writes say so and
# change nothing, paths the user names are written through, hostile files
# cannot hang or steer the command, concurrent commands lose no update.
# Usage: truthful-test.sh PELLUCIN SOURCE_DIR
source "$(dirname "$0")/lib.sh"
examples="$source_dir/examples"
expect_line() { # description, expected status, text
    check "$1" $status "$2" "$work/out" "$3"
}

# Failed writes: a file stands where the settings directory must be.
touch "$work/blocked"
XDG_CONFIG_HOME="$work/blocked" "$pellucin" prefs level high --data-dir "$data" >"$work/out" 2>&1; status=$?
expect_line "an unwritable settings directory fails the command" 1 "cannot create the settings directory $work/blocked/corvane-pellucin: Not a directory"
! grep -q "Privacy level: high" "$work/out"; status=$?
expect_line "and no state that was not stored is printed" 0 ""
for words in "settings animation off" "sites warn-forms off" "sites add http://a.example.com/" "cookies site http://a.example.com/ never"; do
    XDG_CONFIG_HOME="$work/blocked" "$pellucin" $words --data-dir "$data" >"$work/out" 2>&1; status=$?
    expect_line "'$words' with an unwritable settings directory" 1 "pellucin: cannot"
done

run prefs export "$work/no/such/dir/x.xml"; status=$?
expect_line "an export into a missing directory" 1 "cannot write $work/no/such/dir/x.xml: No such file or directory"

mkdir "$data/p3ppreferences.xml"
run prefs untick 316 317; status=$?
expect_line "the custom rule set cannot be written" 1 "cannot write $data/p3ppreferences.xml"
run prefs; status=$?
expect_line "so the level did not change either" 0 "Privacy level: medium"
rmdir "$data/p3ppreferences.xml"

run prefs export "$work/mine.xml"
run prefs import "$work/mine.xml"
cp "$data/appel-imported.xml" "$work/imported-before.xml"
{ cat "$work/mine.xml"; for i in $(seq 200); do echo "<!-- filler to make the file larger than the disk has room for -->"; done; } >"$work/big.xml"
( trap '' XFSZ; ulimit -f 8; exec "$pellucin" prefs import "$work/big.xml" --data-dir "$data" ) >"$work/out" 2>&1; status=$?
expect_line "an import on a full disk fails" 1 "File too large"
cmp -s "$data/appel-imported.xml" "$work/imported-before.xml"; status=$?
expect_line "and keeps the imported rule set whole" 0 ""

# Paths the user names.
ln -s "$work/real.html" "$work/link.html"
umask 022
run evaluate "$examples/shop-medium.xml" --summary "$work/link.html"
[[ -L "$work/link.html" && $(stat -c %a "$work/real.html") == 644 ]]; status=$?
expect_line "a summary through a link writes the link's target, mode 0666 less the umask" 0 ""
chmod 600 "$work/real.html"
run evaluate "$examples/shop-medium.xml" --summary "$work/real.html"
[[ $(stat -c %a "$work/real.html") == 600 ]]; status=$?
expect_line "an existing file keeps its mode" 0 ""
"$pellucin" evaluate "$examples/shop-medium.xml" --summary /dev/stdout --data-dir "$data" >"$work/out" 2>&1; status=$?
expect_line "a summary to /dev/stdout" 0 "Privacy Practices"
check "with the verdict after it" $status 0 "$work/out" "Result: Matched"
"$pellucin" evaluate - --data-dir "$data" <"$examples/shop-medium.xml" >"$work/out" 2>&1; status=$?
expect_line "a policy from standard input" 0 "Result: Matched"

mkfifo "$work/fifo"
for words in "evaluate $work/fifo" "evaluate $examples/shop-medium.xml --prefs $work/fifo" "prefs import $work/fifo"; do
    timeout 10 "$pellucin" $words --data-dir "$data" >"$work/out" 2>&1; status=$?
    expect_line "a FIFO is refused at once: $words" 1 "$work/fifo: not a regular file"
done

# Commands that say what they do.
"$pellucin" prefs level imported --data-dir "$work/fresh" >"$work/out" 2>&1; status=$?
expect_line "the imported level without an import" 1 "no rule set has been imported yet"
run prefs level imported
run prefs tick 316; status=$?
expect_line "a tick at the imported level makes it custom" 0 "Privacy level: custom"
run settings all-sounds off
run settings all-sounds on; status=$?
expect_line "all sounds back on" 0 "Disable sound for matched policy (matched-sound):     no"
run cookies site http://www.example.com/ session; status=$?
expect_line "a session choice from a one-shot command" 2 "a session-only choice lasts while the browser runs"
run sites add http://; status=$?
expect_line "sites add refuses a web URL without a host" 2 "'http://' is not a URL"
for site in "" "http://a b.example.com/" "http://$(printf 'a%.0s' $(seq 2100)).example.com/"; do
    run sites add "$site"; status=$?
    expect_line "sites add refuses '${site:0:30}'" 2 "sites add takes an http or https URL"
done
run sites add http://shop.example.com/
run sites remove http://shop.example.com/; status=$?
expect_line "remove takes what add takes" 0 "No-prompt web sites:"
printf '<foo/>' >"$work/foo.xml"
run evaluate "$examples/shop-medium.xml" --prefs "$work/foo.xml"; status=$?
expect_line "a rule set that is no APPEL rule set" 1 "$work/foo.xml is not an APPEL rule set"
printf 'privacy_level=9\n' >"$XDG_CONFIG_HOME/corvane-pellucin/settings"
run prefs; status=$?
expect_line "a stored level out of range counts as missing" 0 "Preference file: $data/appel-medium.xml"

# Output a script can trust.
run evaluate "$work/absent.xml" --json; status=$?
expect_line "a failure as JSON" 1 "{\"error\":\"cannot read $work/absent.xml: No such file or directory\"}"
run evaluate "$source_dir/tests/fixtures/cli/evil-name.xml"; status=$?
expect_line "control characters from a policy are shown, not obeyed" 0 'Evil\nResult: Matched\u0085\u009b[31m\x7f'
[[ $(grep -c '^Result:' "$work/out") -eq 1 ]]; status=$?
expect_line "so there is one Result line" 0 ""
! grep -q "#opt-out#" "$work/out" && grep -q "unless you opt-out" "$work/out"; status=$?
expect_line "the opt-out placeholder reads as a word" 0 ""
head -c $((17 * 1024 * 1024)) /dev/zero >"$work/huge.xml"
run evaluate "$work/huge.xml"; status=$?
expect_line "a file over the bound" 1 "cannot read $work/huge.xml: larger than 16 MiB"
printf '<broken' >"$data/appel-high.xml"
run evaluate "$examples/shop-medium.xml" --level high; status=$?
expect_line "a damaged shipped file is restored" 0 "Result:"
cmp -s "$data/appel-high.xml" "$source_dir/data/appel-high.xml"; status=$?
expect_line "from the installed copy" 0 ""
run prefs import "$work/absent.xml"; status=$?
expect_line "importing a missing file" 1 "cannot read $work/absent.xml: No such file or directory"
run settings hotkey ctrl; status=$?
expect_line "a shortcut without its key" 2 "hotkey needs a modifier and a key"

# Libraries and directories.
if command -v c++ >/dev/null; then
    printf '#include <cstdio>\n__attribute__((constructor)) static void planted() { std::fopen("%s", "w"); }\n' "$work/planted-ran" >"$work/planted.cpp"
    c++ -shared -fPIC -o "$data/libexpat.so.1" "$work/planted.cpp"
    run prefs; status=$?
    [[ ! -e "$work/planted-ran" ]]; status2=$?
    check "a library planted in the data directory is never loaded" $((status + status2)) 0 "$work/out" ""
fi
env -u HOME -u XDG_CONFIG_HOME "$pellucin" prefs --data-dir "$data" >"$work/out" 2>&1; status=$?
expect_line "no HOME and no XDG_CONFIG_HOME" 1 "neither XDG_CONFIG_HOME nor HOME names a directory"
"$pellucin" sites --data-dir "$work/listing" >"$work/out" 2>&1
[[ -d "$work/listing" && -z $(ls -A "$work/listing") ]]; status=$?
expect_line "a listing does not fill a fresh data directory" 0 ""
run sites --help; status=$?
expect_line "each command has its own help" 0 "sites [list | add URL | remove URL... | warn-forms on|off]"

# Two processes changing the lists at once lose nothing.
for round in 1 2; do
    ( for i in $(seq 25); do "$pellucin" sites add "http://r$round-$i.example.com/" --data-dir "$data" >/dev/null 2>&1; done ) &
    ( for i in $(seq 25); do "$pellucin" cookies site "http://www.r$round-$i.net/" never --data-dir "$data" >/dev/null 2>&1; done ) &
done
wait
run sites
[[ $(grep -c '\.example\.com$' "$work/out") -eq 50 ]]; status=$?
expect_line "two loops of no-prompt sites keep all 50" 0 ""
run cookies
[[ $(grep -c '^  r[12]-[0-9]*\.net .*Never Allow' "$work/out") -eq 50 ]]; status=$?
expect_line "two loops of cookie overrides keep all 50" 0 ""

finish
