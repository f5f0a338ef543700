#!/usr/bin/env python3
"""Draws the button icons into resources/img/ (24 x 24 RGBA PNG).

List rows: a filled disc with a white plus (add) or minus (remove); the hover
variants are lighter. Link-chain editor: a dark arrow up or down, a plus and a
minus on a transparent ground. Pure standard library, so the icons can be
redrawn anywhere:
    python3 scripts/make_icons.py
"""
import os
import struct
import zlib

SIZE = 24
SUB = 4  # samples per pixel side, for smooth edges

ICONS = {
    "add.png": ((46, 139, 87), "plus"),
    "add_hover.png": ((80, 190, 120), "plus"),
    "remove.png": ((178, 34, 34), "minus"),
    "remove_hover.png": ((225, 75, 75), "minus"),
}


def coverage(px, py, inside):
    hits = 0
    for sy in range(SUB):
        for sx in range(SUB):
            x = px + (sx + 0.5) / SUB
            y = py + (sy + 0.5) / SUB
            hits += inside(x, y)
    return hits / (SUB * SUB)


def in_disc(x, y):
    c = SIZE / 2
    return (x - c) ** 2 + (y - c) ** 2 <= (SIZE / 2 - 1) ** 2


def in_bar(x, y, horizontal):
    c = SIZE / 2
    half_len, half_w = 6.5, 1.5
    if horizontal:
        return abs(x - c) <= half_len and abs(y - c) <= half_w
    return abs(y - c) <= half_len and abs(x - c) <= half_w


def draw(colour, sign):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type None
        for px in range(SIZE):
            disc = coverage(px, py, in_disc)
            mark = coverage(px, py, lambda x, y: in_bar(x, y, True)
                            or (sign == "plus" and in_bar(x, y, False)))
            r, g, b = (round(c * (1 - mark) + 255 * mark) for c in colour)
            row += bytes((r, g, b, round(255 * disc)))
        rows.append(bytes(row))
    return b"".join(rows)


# Shapes of the link-chain editor's buttons, dark grey on transparent.
GLYPH_COLOUR = (60, 60, 60)


def in_arrow(x, y, up):
    c = SIZE / 2
    if not up:
        y = SIZE - y
    # head: a triangle from the tip at y=3 down to its base at y=12
    if 3 <= y <= 12:
        return abs(x - c) <= (y - 3) * 8 / 9
    # stem
    return 12 < y <= 21 and abs(x - c) <= 2


GLYPHS = {
    "up-arrow.png": lambda x, y: in_arrow(x, y, True),
    "down-arrow.png": lambda x, y: in_arrow(x, y, False),
    "plus.png": lambda x, y: in_bar(x, y, True) or in_bar(x, y, False),
    "minus.png": lambda x, y: in_bar(x, y, True),
}


def draw_glyph(inside):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type None
        for px in range(SIZE):
            row += bytes(GLYPH_COLOUR + (round(255 * coverage(px, py, inside)),))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(pixels):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "img")
    os.makedirs(out, exist_ok=True)
    for name, (colour, sign) in ICONS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(draw(colour, sign)))
    for name, inside in GLYPHS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(draw_glyph(inside)))


if __name__ == "__main__":
    main()
