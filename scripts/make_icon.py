#!/usr/bin/env python3
"""Draws the application icon, a small picture of the window, and writes it as
res/MAINICON.ico (32 x 32, 16 colours, as the program embeds it) and res/glidebox.png (the same
picture for the desktop's icon theme)."""
import os
import struct
import zlib

# The 16-colour palette: black, maroon, green, olive, navy, purple, teal, silver, gray, red,
# lime, yellow, blue, fuchsia, aqua, white.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, SILVER, GRAY, RED, LIME, WHITE = 0, 7, 8, 9, 10, 15
SIZE = 32


def picture():
    px = [[SILVER] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, c):  # inclusive corners
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = c

    def panel(x0, y0, x1, y1, c):  # a raised panel: white top-left edge, gray bottom-right
        fill(x0, y0, x1, y1, c)
        fill(x0, y0, x1, y0, WHITE)
        fill(x0, y0, x0, y1, WHITE)
        fill(x0, y1, x1, y1, GRAY)
        fill(x1, y0, x1, y1, GRAY)

    fill(0, 0, SIZE - 1, SIZE - 1, SILVER)      # the window's face
    fill(0, 0, SIZE - 1, 0, GRAY)               # a thin frame round it
    fill(0, SIZE - 1, SIZE - 1, SIZE - 1, BLACK)
    fill(0, 0, 0, SIZE - 1, GRAY)
    fill(SIZE - 1, 0, SIZE - 1, SIZE - 1, BLACK)
    panel(2, 2, 25, 5, WHITE)                   # top bar and its thumb
    fill(9, 2, 13, 5, GRAY)
    panel(2, 7, 25, 29, WHITE)                  # the field
    panel(27, 7, 30, 29, WHITE)                 # right bar and its thumb
    fill(27, 12, 30, 16, GRAY)
    fill(16, 19, 21, 24, RED)                   # red square
    fill(9, 12, 14, 17, LIME)                   # green square, marked
    for i in range(4):
        px[13 + i][10 + i] = BLACK
        px[13 + i][13 - i] = BLACK
    return px


def ico(px):
    xor = b""
    for y in reversed(range(SIZE)):  # bottom-up rows, two pixels a byte
        row = px[y]
        xor += bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2))
    mask = b"\0" * (SIZE * SIZE // 8)  # opaque everywhere; rows are 4 bytes, already aligned
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask),
                         0, 0, 16, 0)
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png(px):
    raw = b"".join(b"\0" + b"".join(bytes(PALETTE[c] + (255,)) for c in row) for row in px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    res = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res")
    px = picture()
    with open(os.path.join(res, "MAINICON.ico"), "wb") as f:
        f.write(ico(px))
    with open(os.path.join(res, "glidebox.png"), "wb") as f:
        f.write(png(px))
