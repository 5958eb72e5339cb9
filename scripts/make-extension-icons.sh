#!/usr/bin/env bash
# Renders the indicator's SVG icons (data/icons) into the PNG files the
# browser extension's toolbar button takes (hosts/webext/extension/icons),
# at 16 and 32 pixels: headless Chromium draws them all in a row, and
# ImageMagick cuts the row into one file an icon.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/hosts/webext/extension/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=(0 1 2 3 4 5 6 7 8 9 10 11 12 idle)
mkdir -p "$out"
for size in 16 32; do
    {
        echo '<!doctype html><body style="margin:0;display:flex;background:transparent">'
        for name in "${names[@]}"; do
            echo "<img src=\"file://$root/data/icons/pellucin-indicator-$name-symbolic.svg\" style=\"width:${size}px;height:${size}px\">"
        done
    } >"$work/row.html"
    chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars --default-background-color=00000000 \
        --window-size=$((size * ${#names[@]})),$size --screenshot="$work/row.png" "file://$work/row.html" >/dev/null 2>&1
    for i in "${!names[@]}"; do
        convert "$work/row.png" -crop "${size}x${size}+$((i * size))+0" +repage "$out/indicator-${names[$i]}-$size.png"
    done
done
# The extension's own icon, for the browser's list of extensions.
cp "$root/data/icons/corvane-pellucin.png" "$out/corvane-pellucin.png"
# The indicator's sounds, as the desktop plays them.
mkdir -p "$root/hosts/webext/extension/sounds"
cp "$root"/data/sound-*.wav "$root/hosts/webext/extension/sounds/"
