#!/usr/bin/env bash
# Writes the indicator's images (data/icons/pellucin-indicator-N-symbolic.svg
# by the states' frame numbers, and one for Idle) and its three sounds
# (data/sound-N.wav, by sound resource number). Needs python3; the outputs
# are committed, so builds never run this.
set -euo pipefail
cd "$(dirname "$0")/../data"
# Symbolic icons on a 16 px grid: GTK paints every shape in the theme's
# colour, or its success, warning or error colour by class, so each state
# differs by shape as well as colour, and the shapes are fills only.
icon() { # name, body
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">%s</svg>\n' "$2" \
        >"icons/pellucin-indicator-$1-symbolic.svg"
}
fg='fill="#2e3436"'
check="<path class=\"success\" fill=\"#26a269\" d=\"M1.5 8.5 3.5 6.5 6.5 9.5 12.5 3.5 14.5 5.5 6.5 13.5z\"/>"
warning="<path class=\"warning\" fill=\"#e66100\" fill-rule=\"evenodd\" d=\"M8 1 15.5 14.5H.5z M7 5.5h2v4.5H7z M7 11h2v2H7z\"/>"
question="<path $fg fill-rule=\"evenodd\" d=\"M1 8a7 7 0 1 0 14 0A7 7 0 1 0 1 8z M5 3.5h6v5H8.9v1.3H7.1V6.7h2.1V5.3H5z M7.1 10.8h1.8v1.8H7.1z\"/>"
cross="<path class=\"error\" fill=\"#c01c28\" d=\"M2.5 4.5 4.5 2.5 8 6 11.5 2.5 13.5 4.5 10 8 13.5 11.5 11.5 13.5 8 10 4.5 13.5 2.5 11.5 6 8z\"/>"
cookie="<path $fg fill-rule=\"evenodd\" d=\"M9.5 12.7a3.2 3.2 0 1 0 6.4 0 3.2 3.2 0 1 0-6.4 0z M11.3 11.6h1.1v1.1h-1.1z M13.4 13.3h1.1v1.1h-1.1z M11.9 13.9h.9v.9h-.9z\"/>"
small() { echo "<g transform=\"scale(.72)\">$1</g>$cookie"; }
ring="M1 8a7 7 0 1 0 14 0A7 7 0 1 0 1 8z M3 8a5 5 0 1 0 10 0A5 5 0 1 0 3 8z"
icon 0 "$check"                   # Matched
icon 1 "$warning"                 # EmbeddedMismatch
icon 2 "$(small "$check")"
icon 3 "$(small "$warning")"
icon 4 "$question"                # NoPolicy
icon 5 "$(small "$question")"
icon 6 "$cross"                   # UnMatched
icon 7 "$(small "$cross")"
icon 8 "<path $fg fill-rule=\"evenodd\" d=\"$ring\"/><path $fg d=\"M4.2 2.8 13.2 11.8 11.8 13.2 2.8 4.2z\"/>"  # Disabled
icon idle "<path $fg opacity=\".5\" fill-rule=\"evenodd\" d=\"$ring\"/><path $fg d=\"M6.5 8a1.5 1.5 0 1 0 3 0 1.5 1.5 0 1 0-3 0z\"/>"
for frame in 9 10 11 12; do       # Checking: a quarter arc turning on a faint ring
    icon $frame "<path $fg opacity=\".3\" fill-rule=\"evenodd\" d=\"$ring\"/><path $fg transform=\"rotate($(((frame - 9) * 90)) 8 8)\" d=\"M8 1a7 7 0 0 1 7 7h-2a5 5 0 0 0-5-5z\"/>"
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
