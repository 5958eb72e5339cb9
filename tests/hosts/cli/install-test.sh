#!/usr/bin/env bash
# An installed program runs from anywhere with its shared data.
# Usage: install-test.sh PELLUCIN SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/lib.sh"
build_dir=$3

cmake --install "$build_dir" --prefix "$work/prefix" >"$work/out" 2>&1
check "cmake --install" $? 0 "$work/out" "share/corvane-pellucin/appel-medium.xml"
cd "$work" && "$work/prefix/bin/pellucin" evaluate "$source_dir/examples/shop-medium.xml" --data-dir "$work/installed-data" >"$work/out" 2>&1
check "the installed program finds its shipped data" $? 0 "$work/out" "Result: Matched"
cmp -s "$work/installed-data/appel-medium.xml" "$work/prefix/share/corvane-pellucin/appel-medium.xml"
check "from the installed share directory" $? 0 "$work/out" ""
grep -s "Apache License" "$work/prefix/share/doc/corvane-pellucin/LICENSE" >"$work/out"
check "the licence is installed" $? 0 "$work/out" "Version 2.0"

if [[ -x "$build_dir/hosts/gtk/pellucin-browser" ]]; then
    ls -R "$work/prefix" >"$work/out"
    for file in pellucin-browser libpellucin-web-extension.so corvane-pellucin.desktop corvane-pellucin.png corvane-pellucin.svg pellucin-indicator-12-symbolic.svg sound-232.wav help.html; do
        check "the desktop browser's $file is installed" 0 0 "$work/out" "$file"
    done
fi

finish
