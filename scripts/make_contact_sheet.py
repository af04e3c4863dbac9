#!/usr/bin/env python3
"""Lay out the README's contact sheet from the program's own saved results.

Usage: python3 scripts/make_contact_sheet.py TILE_DIR OUTPUT.png
TILE_DIR holds one BMP per filter key, as the program saved it with Ctrl+S
(scripts/screenshot.sh makes them), named after the key: b.bmp, ctrl+b.bmp ...
Each result is shrunk by averaging 5 x 5 blocks and labelled with its key.
Only the standard library is used, like make_assets.py, whose PNG writer and
5 x 7 font this borrows.
"""

import os
import struct
import sys

from make_assets import Canvas, write_png

# Key (as xdotool names it), label, in the order of the README's key table.
KEYS = [
    ("b", "B  BLUR"),
    ("ctrl+b", "CTRL+B  MOTION BLUR"),
    ("e", "E  EDGES"),
    ("ctrl+e", "CTRL+E  EMBOSS"),
    ("g", "G  GREY"),
    ("h", "H  MIRROR"),
    ("l", "L  TURN LEFT"),
    ("m", "M  MEAN"),
    ("n", "N  NEGATIVE"),
    ("p", "P  SHARPEN"),
    ("r", "R  TURN RIGHT"),
    ("v", "V  UPSIDE DOWN"),
]

SHRINK = 5
CELL = 240          # a shrunk 1200 x 800 result, either way up, fits a cell
LABEL = 26          # the strip under each cell
GAP = 12
COLUMNS = 4
BACKGROUND = (32, 34, 40)
INK = (235, 238, 245)


def read_bmp(path):
    """Width, height and RGB rows, top first, of a 24- or 32-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bpp, compression = struct.unpack_from("<iiHHI", data, 18)
    if bpp not in (24, 32) or compression not in (0, 3):
        raise ValueError("%s: a %d-bit BMP with compression %d" % (path, bpp, compression))
    masks = struct.unpack_from("<III", data, 54) if compression == 3 else (0xFF0000, 0xFF00, 0xFF)
    # Each channel is one whole byte of the little-endian pixel word.
    places = [((m & -m).bit_length() - 1) // 8 for m in masks]
    step = bpp // 8
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        base = offset + (height - 1 - y if height > 0 else y) * stride
        pixels = data[base:base + width * step]
        row = bytearray(width * 3)
        for channel, place in enumerate(places):
            row[channel::3] = pixels[place::step]
        rows.append(row)
    return width, abs(height), rows


def shrink(width, height, rows):
    """Each SHRINK x SHRINK block's mean, rounded."""
    w, h = width // SHRINK, height // SHRINK
    area = SHRINK * SHRINK
    across = 3 * SHRINK

    def add(*values):
        return sum(values)

    out = []
    for by in range(h):
        line = bytearray(w * 3)
        for channel in range(3):
            # Sums over each block's columns, row by row, then over its rows.
            column_sums = [list(map(add, *(r[channel + 3 * i::across] for i in range(SHRINK))))[:w]
                           for r in rows[by * SHRINK:(by + 1) * SHRINK]]
            line[channel::3] = bytes((t + area // 2) // area for t in map(add, *column_sums))
        out.append(line)
    return w, h, out


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_contact_sheet.py TILE_DIR OUTPUT.png")
    tiles, output = sys.argv[1], sys.argv[2]
    rows_of_cells = (len(KEYS) + COLUMNS - 1) // COLUMNS
    sheet = Canvas(GAP + COLUMNS * (CELL + GAP), GAP + rows_of_cells * (CELL + LABEL + GAP), BACKGROUND)
    for index, (key, label) in enumerate(KEYS):
        w, h, rows = shrink(*read_bmp(os.path.join(tiles, key + ".bmp")))
        x0 = GAP + (index % COLUMNS) * (CELL + GAP)
        y0 = GAP + (index // COLUMNS) * (CELL + LABEL + GAP)
        # Bottom-aligned, so that every label sits right under its picture.
        left, top = x0 + (CELL - w) // 2, y0 + CELL - h
        for y, row in enumerate(rows):
            sheet.row(top + y, left, row)
        sheet.text(x0 + (CELL - (6 * len(label) - 1) * 2) // 2, y0 + CELL + 6, label, 2, INK)
    size = write_png(output, sheet.w, sheet.h, 3, sheet.px)
    print("%s  %d bytes" % (output, size))


if __name__ == "__main__":
    main()
