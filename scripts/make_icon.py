#!/usr/bin/env python3
"""Draws the application icon, a small picture of the window, from one design and writes it as
res/MAINICON.ico (32 x 32, 16 colours, as the program embeds it), res/icons/<N>.png for the
desktop's icon theme at each size it installs (N x N pixels), and res/icons/glidebox.svg, the
scalable one.

The design is a list of rectangles and one mark on a 32-unit grid, as the 32-pixel icon shows
them (and a grid of its own for 16 pixels). At another size each rectangle's edges fall on whole
pixels and bevels and frame lines keep at least one pixel, so that no size is a blurred copy of
another; only the mark's strokes are smoothed, and only past 32 pixels. The 256-pixel picture is
the scalable icon's too: the SVG holds the same rectangles and strokes on a 256-unit grid."""
import math
import os
import struct
import sys
import zlib

# The 16-colour palette: black, maroon, green, olive, navy, purple, teal, silver, gray, red,
# lime, yellow, blue, fuchsia, aqua, white.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, SILVER, GRAY, RED, LIME, WHITE = 0, 7, 8, 9, 10, 15
SIZES = (16, 24, 32, 48, 64, 128, 256)


class Design:
    """Rectangles with inclusive corners on a grid of `grid` units a side, drawn in order, and the
    box whose diagonals make the mark (right and bottom open)."""

    def __init__(self, grid, panels, fills, mark, bevels):
        self.grid, self.panels, self.fills, self.mark, self.bevels = grid, panels, fills, mark, bevels


# The icon as the program embeds it: at 32 pixels, one unit a pixel.
WINDOW = Design(
    32,
    panels=[
        (2, 2, 25, 5, WHITE),     # top bar
        (2, 7, 25, 29, WHITE),    # the field
        (27, 7, 30, 29, WHITE),   # right bar
    ],
    fills=[
        (9, 2, 13, 5, GRAY),      # top thumb
        (27, 12, 30, 16, GRAY),   # right thumb
        (16, 19, 21, 24, RED),    # red square
        (9, 12, 14, 17, LIME),    # green square, marked
    ],
    mark=(10, 13, 14, 17),
    bevels=True)

# The same picture drawn again for 16 pixels, where a bevel would take a third of a bar: flat
# panels, the squares and thumbs a pixel or two larger than a halving would make them, and the
# mark an "X" of five pixels.
SMALL = Design(
    16,
    panels=[
        (1, 1, 11, 2, WHITE),
        (1, 4, 11, 14, WHITE),
        (13, 4, 14, 14, WHITE),
    ],
    fills=[
        (3, 1, 7, 2, GRAY),
        (13, 5, 14, 9, GRAY),
        (8, 11, 10, 13, RED),
        (3, 5, 7, 9, LIME),
    ],
    mark=(4, 6, 7, 9),
    bevels=False)


def line_width(size):
    """A bevel's or the frame's width in pixels: one at 64 pixels and below."""
    return max(1, size // 64)


class Canvas:
    def __init__(self, size, grid):
        self.size, self.grid = size, grid
        self.px = [[PALETTE[SILVER]] * size for _ in range(size)]
        self.svg = []

    def edge(self, c):
        return int(math.floor(c * self.size / self.grid + 0.5))

    def fill(self, x0, y0, x1, y1, c):  # pixel corners, right and bottom open
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.px[y][x] = PALETTE[c]
        if x1 > x0 and y1 > y0:
            r, g, b = PALETTE[c]
            self.svg.append(f'<rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" '
                            f'fill="#{r:02x}{g:02x}{b:02x}"/>')

    def rect(self, x0, y0, x1, y1):  # a grid rectangle's pixel corners
        return self.edge(x0), self.edge(y0), self.edge(x1 + 1), self.edge(y1 + 1)

    def mark(self, x0, y0, x1, y1):
        """Both diagonals of the box (its corners on whole pixels), a pixel wide up to 32 pixels
        and a grid unit wide above: pixels whose centre lies within half the width of a diagonal,
        and past 32 pixels the part of each pixel that does."""
        s = self.size
        w = max(1.0, s / self.grid) if s > 32 else 1.0
        bx0, by0, bx1, by1 = self.edge(x0), self.edge(y0), self.edge(x1), self.edge(y1)
        lines = [((bx0, by0), (bx1, by1)), ((bx1, by0), (bx0, by1))]
        n = 4 if s > 32 else 1
        for y in range(by0, by1):
            for x in range(bx0, bx1):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        px, py = x + (sx + 0.5) / n, y + (sy + 0.5) / n
                        for (ax, ay), (cx, cy) in lines:
                            dx, dy = cx - ax, cy - ay
                            d = abs(dy * (px - ax) - dx * (py - ay)) / math.hypot(dx, dy)
                            if d <= w / 2:
                                hits += 1
                                break
                if hits:
                    a = hits / (n * n)
                    self.px[y][x] = tuple(int(round(v * (1 - a))) for v in self.px[y][x])
        self.svg.append(f'<clipPath id="mark"><rect x="{bx0}" y="{by0}" '
                        f'width="{bx1 - bx0}" height="{by1 - by0}"/></clipPath>')
        for (ax, ay), (cx, cy) in lines:
            self.svg.append(f'<line x1="{ax}" y1="{ay}" x2="{cx}" y2="{cy}" '
                            f'stroke="#000000" stroke-width="{w:g}"/>')


def draw(size):
    design = SMALL if size <= 16 else WINDOW
    c = Canvas(size, design.grid)
    t = line_width(size)
    c.fill(0, 0, size, size, SILVER)  # the window's face and a thin frame round it: grey top and
    c.fill(0, 0, size, t, GRAY)       # left, black bottom and right, the bottom-left corner grey
    c.fill(0, size - t, size, size, BLACK)
    c.fill(0, 0, t, size, GRAY)
    c.fill(size - t, 0, size, size, BLACK)
    for x0, y0, x1, y1, colour in design.panels:  # raised: white top-left edge, grey bottom-right
        x0, y0, x1, y1 = c.rect(x0, y0, x1, y1)
        c.fill(x0, y0, x1, y1, colour)
        if design.bevels:
            c.fill(x0, y1 - t, x1, y1, GRAY)
            c.fill(x1 - t, y0, x1, y1, GRAY)
    for x0, y0, x1, y1, colour in design.fills:
        c.fill(*c.rect(x0, y0, x1, y1), colour)
    c.mark(*design.mark)
    return c


def ico(px):
    index = {rgb: i for i, rgb in enumerate(PALETTE)}
    xor = b""
    for y in reversed(range(32)):  # bottom-up rows, two pixels a byte
        row = [index[p] for p in px[y]]
        xor += bytes((row[x] << 4) | row[x + 1] for x in range(0, 32, 2))
    mask = b"\0" * (32 * 32 // 8)  # opaque everywhere; rows are 4 bytes, already aligned
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 32 * 2, 1, 4, 0, len(xor) + len(mask),
                         0, 0, 16, 0)
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png(px):
    size = len(px)
    raw = b"".join(b"\0" + b"".join(bytes(p + (255,)) for p in row) for row in px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg(canvas):
    s = canvas.size
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{s}" height="{s}" '
            f'viewBox="0 0 {s} {s}" shape-rendering="crispEdges">\n'
            '<title>Glidebox</title>\n'
            + "".join(e + "\n" for e in canvas.svg if e.startswith("<rect"))
            + "".join(e + "\n" for e in canvas.svg if e.startswith("<clipPath"))
            + '<g clip-path="url(#mark)" shape-rendering="geometricPrecision">\n'
            + "".join(e + "\n" for e in canvas.svg if e.startswith("<line"))
            + "</g>\n</svg>\n")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    # Into res/, or the folder given (the tests compare what it writes with res/).
    res = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "res")
    os.makedirs(os.path.join(res, "icons"), exist_ok=True)
    pictures = {size: draw(size) for size in SIZES}
    write(os.path.join(res, "MAINICON.ico"), ico(pictures[32].px))
    for size, canvas in pictures.items():
        write(os.path.join(res, "icons", f"{size}.png"), png(canvas.px))
    write(os.path.join(res, "icons", "glidebox.svg"), svg(pictures[256]).encode())
