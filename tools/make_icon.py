#!/usr/bin/env python3
"""Draws Quillglass's icon and writes it as a Windows .ico file.

One image, 32 x 32 pixels, 24-bit colour with a 1-bit transparency mask: a
pane of glass with a shine across it, pinned by a red pin. Standard library
only; the .ico it writes is kept in the tree, so the build needs no Python.

    python3 tools/make_icon.py [output.ico]
"""
import math
import os
import struct
import sys

SIZE = 32
DEFAULT_OUTPUT = os.path.join(os.path.dirname(__file__), "..", "src", "platform", "win32", "quillglass.ico")


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    """Whether the pixel centre (x + .5, y + .5) lies in the rounded rectangle."""
    px, py = x + 0.5, y + 0.5
    if not (left <= px < right and top <= py < bottom):
        return False
    cx = min(max(px, left + radius), right - radius)
    cy = min(max(py, top + radius), bottom - radius)
    return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def draw():
    """Returns rows top to bottom of (r, g, b) or None for transparent."""
    img = [[None] * SIZE for _ in range(SIZE)]
    pane = (3, 7, 29, 30, 4)  # left, top, right, bottom, corner radius
    border = (38, 62, 96)
    top_fill, bottom_fill = (214, 238, 252), (126, 182, 232)
    for y in range(SIZE):
        for x in range(SIZE):
            if not inside_rounded_rect(x, y, *pane):
                continue
            # The border is the outer ring of the pane.
            inner = inside_rounded_rect(x, y, pane[0] + 1, pane[1] + 1, pane[2] - 1, pane[3] - 1, pane[4] - 1)
            if not inner:
                img[y][x] = border
                continue
            colour = mix(top_fill, bottom_fill, (y - pane[1]) / (pane[3] - pane[1]))
            # A diagonal shine, brightest on its centre line.
            d = abs((x - y) - (-4)) / math.sqrt(2)
            if d < 3.2:
                colour = mix(colour, (255, 255, 255), 0.75 * (1 - d / 3.2))
            img[y][x] = colour
    # The pin: a needle into the pane, a round red head with a highlight.
    for y in range(8, 13):
        img[y][16] = (90, 90, 96)
    head_c, head_r = (16.0, 6.0), 4.6
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x + 0.5 - head_c[0], y + 0.5 - head_c[1]
            dist = math.hypot(dx, dy)
            if dist <= head_r:
                shade = mix((236, 64, 56), (150, 20, 24), min(1.0, max(0.0, (dx + dy) / (2 * head_r) + 0.5)))
                if dist > head_r - 1:
                    shade = (110, 14, 18)
                img[y][x] = shade
    for x, y in ((14, 4), (15, 4), (14, 5)):
        img[y][x] = (255, 214, 210)
    return img


def ico_bytes(img):
    # Pixels: BGR, bottom row first, rows padded to 4 bytes (96 bytes already).
    xor = bytearray()
    for row in reversed(img):
        for px in row:
            r, g, b = px if px else (0, 0, 0)  # black under a set mask bit
            xor += bytes((b, g, r))
        xor += b"\0" * ((4 - (SIZE * 3) % 4) % 4)
    # Mask: 1 bit a pixel, set where transparent, rows padded to 32 bits.
    mask = bytearray()
    for row in reversed(img):
        bits = 0
        for x, px in enumerate(row):
            if px is None:
                bits |= 1 << (SIZE - 1 - x)
        mask += bits.to_bytes(SIZE // 8, "big")
        mask += b"\0" * ((4 - (SIZE // 8) % 4) % 4)
    # The header's height counts both the colour image and the mask.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + bytes(xor) + bytes(mask)
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(image), 6 + 16)
    return icondir + entry + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUTPUT
    with open(out, "wb") as f:
        f.write(ico_bytes(draw()))


if __name__ == "__main__":
    main()
