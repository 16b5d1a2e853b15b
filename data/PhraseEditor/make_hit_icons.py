#!/usr/bin/env python3
"""Draws the four 16 x 16 hit icons of the piano roll's compact display as 32-bit Targa files (uncompressed,
top row first, 8 alpha bits): diamonds for a weak accent, a medium accent, any other level and a selected hit.

Run it from anywhere; it writes the .tga files next to itself.
"""
import os
import struct

SIZE = 16
BLACK = 0xFF000000
GREY = 0xFF808080


def diamond(radius, fill, outer, inner):
    """A diamond centred on pixel (7, 7) whose tips lie radius pixels from the centre: a one-pixel outer
    edge, a one-pixel inner edge and the fill."""
    px = [0] * (SIZE * SIZE)
    for y in range(SIZE):
        for x in range(SIZE):
            d = abs(x - 7) + abs(y - 7)
            if d > radius:
                continue
            px[y * SIZE + x] = outer if d == radius else inner if d == radius - 1 else fill
    return px


def write(name, px):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
    body = b"".join(struct.pack("<I", p) for p in px)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as f:
        f.write(header + body)


write("hit_weak.tga", diamond(6, 0xFFC9E7FF, BLACK, GREY))
write("hit_medium.tga", diamond(6, 0xFF70C1FF, BLACK, GREY))
write("hit_other.tga", diamond(7, 0xFF0090FF, BLACK, GREY))
write("hit_selected.tga", diamond(7, BLACK, GREY, BLACK))
