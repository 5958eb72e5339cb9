#!/usr/bin/env python3
"""Writes the summary page's expand and collapse icons, data/Maximize.gif and
data/Minimize.gif: 11x11 two-colour GIFs of a boxed plus and minus."""
import os
import struct

SIZE = 11


def pixels(plus):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            border = x in (0, SIZE - 1) or y in (0, SIZE - 1)
            bar = y == SIZE // 2 and 2 <= x <= SIZE - 3
            stem = plus and x == SIZE // 2 and 2 <= y <= SIZE - 3
            row.append(1 if border or bar or stem else 0)
        rows.append(row)
    return [p for row in rows for p in row]


def lzw(data):
    # Minimum code size 2: clear is 4, end is 5, codes are 3 bits wide. A
    # clear before every pair of pixels keeps the table from growing.
    codes = []
    for i in range(0, len(data), 2):
        codes.append(4)
        codes.extend(data[i:i + 2])
    codes.append(5)
    bits = 0
    count = 0
    out = bytearray()
    for code in codes:
        bits |= code << count
        count += 3
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(plus):
    header = b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0x80, 0, 0)
    palette = bytes([255, 255, 255, 40, 70, 140])
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
    data = lzw(pixels(plus))
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return header + palette + image + b"\x02" + blocks + b"\x00" + b"\x3b"


here = os.path.dirname(os.path.abspath(__file__))
for name, plus in (("Maximize.gif", True), ("Minimize.gif", False)):
    with open(os.path.join(here, "..", "data", name), "wb") as output:
        output.write(gif(plus))
