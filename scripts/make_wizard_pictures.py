#!/usr/bin/env python3
"""Draws the object type wizard's page pictures (qzutw0.bmp .. qzutw6.bmp):
8-bit BMP files with their own 16-colour palette, 96x192 pixels, simple
drawings of what each page is about. Run from the repository root; the files
go to resources/qz/US/."""
import struct
import sys

W, H = 96, 192
PALETTE = [
    (255, 255, 255), (30, 60, 120), (70, 110, 180), (150, 180, 225),  # 0 white, 1-3 blues
    (220, 230, 245), (40, 40, 40), (120, 120, 120), (200, 200, 200),  # 4 pale, 5-7 greys
    (200, 120, 40), (240, 190, 90), (60, 140, 80), (150, 210, 150),   # 8-9 amber, 10-11 greens
    (170, 50, 60), (230, 140, 140), (250, 245, 220), (0, 0, 0),       # 12-13 reds, 14 cream, 15 black
]


def canvas():
    # A pale backdrop fading down in three bands.
    px = [[4] * W for _ in range(H)]
    for y in range(H):
        band = 4 if y < 64 else 14 if y < 128 else 7
        for x in range(W):
            px[y][x] = band
    return px


def rect(px, x0, y0, x1, y1, c, fill=True):
    for y in range(max(0, y0), min(H, y1)):
        for x in range(max(0, x0), min(W, x1)):
            if fill or y in (y0, y1 - 1) or x in (x0, x1 - 1):
                px[y][x] = c


def disc(px, cx, cy, r, c):
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            if 0 <= x < W and 0 <= y < H and (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                px[y][x] = c


def lines(px, x0, y0, n, width, c, gap=10):
    for i in range(n):
        rect(px, x0, y0 + i * gap, x0 + width - (i % 3) * 8, y0 + i * gap + 4, c)


def page(n):
    px = canvas()
    if n == 0:  # welcome: a wand over a box
        rect(px, 20, 110, 76, 160, 2)
        rect(px, 20, 110, 76, 118, 1)
        for i in range(40):
            rect(px, 30 + i, 90 - i, 33 + i, 93 - i, 8)
        disc(px, 72, 48, 8, 9)
    elif n == 1:  # name and kind: a label with a cursor
        rect(px, 10, 70, 86, 96, 0)
        rect(px, 10, 70, 86, 96, 1, fill=False)
        lines(px, 16, 78, 1, 40, 5)
        rect(px, 60, 74, 62, 92, 15)
        disc(px, 30, 130, 10, 2)
        rect(px, 52, 120, 72, 140, 10)
    elif n == 2:  # attributes: a record with fields
        rect(px, 14, 40, 82, 160, 0)
        rect(px, 14, 40, 82, 56, 1)
        lines(px, 22, 66, 8, 52, 3, 11)
    elif n == 3:  # methods: gears of a type
        disc(px, 40, 80, 22, 6)
        disc(px, 40, 80, 9, 4)
        disc(px, 64, 124, 16, 8)
        disc(px, 64, 124, 6, 4)
    elif n == 4:  # collection: stacked elements
        for i in range(5):
            rect(px, 20 + i * 4, 50 + i * 22, 76 + i * 4, 66 + i * 22, 11 if i % 2 else 10)
    elif n == 5:  # review of an object type: a document with a seal
        rect(px, 16, 30, 80, 150, 0)
        rect(px, 16, 30, 80, 150, 1, fill=False)
        lines(px, 24, 44, 8, 48, 6, 10)
        disc(px, 66, 140, 12, 12)
    else:  # review of a collection type: a document with stacked rows
        rect(px, 16, 30, 80, 150, 0)
        rect(px, 16, 30, 80, 150, 1, fill=False)
        for i in range(4):
            rect(px, 26, 50 + i * 20, 70, 62 + i * 20, 11 if i % 2 else 10)
        disc(px, 66, 140, 12, 13)
    return px


def bmp(px):
    row = (W + 3) & ~3
    pixels = b"".join(bytes(px[y]) + b"\0" * (row - W) for y in reversed(range(H)))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, len(pixels), 2835, 2835, len(PALETTE), 0)
    return header + info + palette + pixels


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/qz/US"
    for n in range(7):
        with open(f"{out}/qzutw{n}.bmp", "wb") as f:
            f.write(bmp(page(n)))


if __name__ == "__main__":
    main()
