#!/usr/bin/env python3
"""Turns the text grid of the application icon into a Windows .ico file: one 32 x 32 image of 16
colours (4 bits a pixel) with its transparency mask.

Usage: make_icon.py GRID ICO
"""
import struct
import sys

SIZE = 32

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


def read_grid(path):
    rows = [line.rstrip("\n") for line in open(path, encoding="ascii") if not line.startswith("#")]
    rows = [row for row in rows if row]
    if len(rows) != SIZE or any(len(row) != SIZE for row in rows):
        sys.exit(f"{path}: the grid must be {SIZE} rows of {SIZE} characters")
    for row in rows:
        for pixel in row:
            if pixel != "." and pixel not in "0123456789ABCDEF":
                sys.exit(f"{path}: {pixel!r} is neither a colour nor '.'")
    return rows


def icon_bytes(rows):
    # Bitmaps are stored bottom row first.
    colours = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        indices = [0 if pixel == "." else int(pixel, 16) for pixel in row]
        for left, right in zip(indices[0::2], indices[1::2]):
            colours.append(left << 4 | right)
        bits = 0
        for pixel in row:
            bits = bits << 1 | (pixel == ".")
        mask += bits.to_bytes(SIZE // 8, "big")
    palette = b"".join(bytes((blue, green, red, 0)) for red, green, blue in PALETTE)
    # BITMAPINFOHEADER: the height counts the colour bitmap and the mask together.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(colours) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(colours) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as ico:
        ico.write(icon_bytes(read_grid(sys.argv[1])))


if __name__ == "__main__":
    main()
