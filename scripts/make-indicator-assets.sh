#!/usr/bin/env bash
# Writes the indicator's animation frames (data/indicator-N.png, the frame
# numbers of the indicator states) and its three sounds (data/sound-N.wav,
# by sound resource number). Needs ImageMagick and python3; the outputs are
# committed, so builds never run this.
set -euo pipefail
cd "$(dirname "$0")/../data"
circle() { # frame, colour, cookie-blocked mark (yes/no)
    local mark=()
    [[ $3 == yes ]] && mark=(-fill "#6b3f1d" -stroke none -draw "circle 15,15 15,12")
    convert -size 20x20 xc:none -fill "$2" -stroke "#333333" -strokewidth 1 -draw "circle 10,10 10,2" "${mark[@]}" "indicator-$1.png"
}
circle 0 "#2e9e3e" no   # Matched
circle 1 "#a8c530" no   # EmbeddedMismatch
circle 2 "#2e9e3e" yes
circle 3 "#a8c530" yes
circle 4 "#9a9a9a" no   # NoPolicy
circle 5 "#9a9a9a" yes
circle 6 "#cc2b2b" no   # UnMatched
circle 7 "#cc2b2b" yes
convert -size 20x20 xc:none -fill "#d0d0d0" -stroke "#555555" -strokewidth 1 -draw "circle 10,10 10,2" \
    -stroke "#555555" -strokewidth 2 -draw "line 5,15 15,5" indicator-8.png                       # Disabled
convert -size 20x20 xc:none -fill none -stroke "#7a7a7a" -strokewidth 2 -draw "circle 10,10 10,3" indicator-9.png  # Idle
for frame in 10 11 12; do                                                                          # Checking
    angle=$(((frame - 9) * 90))
    convert -size 20x20 xc:none -fill none -stroke "#7a7a7a" -strokewidth 2 -draw "circle 10,10 10,3" \
        -stroke "#2a6fd6" -strokewidth 3 -draw "arc 3,3 17,17 $angle,$((angle + 90))" "indicator-$frame.png"
done
python3 - <<'PYTHON'
import math, struct, wave
def tone(name, frequencies, milliseconds=180):
    rate = 22050
    out = wave.open(name, "wb")
    out.setnchannels(1); out.setsampwidth(2); out.setframerate(rate)
    per = int(rate * milliseconds / 1000 / len(frequencies))
    frames = b""
    for frequency in frequencies:
        for i in range(per):
            envelope = min(1, i / 200, (per - i) / 200)
            frames += struct.pack("<h", int(9000 * envelope * math.sin(2 * math.pi * frequency * i / rate)))
    out.writeframes(frames)
    out.close()
tone("sound-231.wav", [440, 330])  # unmatched: falling
tone("sound-232.wav", [523, 659])  # matched: rising
tone("sound-233.wav", [392])       # unknown policy: one note
PYTHON
