#!/usr/bin/env python3
"""Draws the arrow pointer that the drag cursor puts at its hot spot: 17 x 23 pixels, 32-bit with alpha.

An up-left pointing arrow, white with a dark outline, over a soft shadow offset down and to the right. It is
written as an uncompressed Targa (top row first) next to this script.
"""
import os
import struct

W, H = 17, 23
# The arrow's outline, its tip one pixel in from the top-left corner so that the outline fits.
ARROW = [(1.0, 1.0), (1.0, 17.0), (5.0, 13.5), (8.0, 20.0), (10.5, 19.0), (7.6, 12.6), (12.5, 12.5)]


def inside(px, py, points):
    hit = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def coverage(x, y, points, grow=0.0, dx=0.0, dy=0.0):
    """The share of pixel (x, y) that the shape covers, sampled 4 x 4; grow > 0 fattens it by that much."""
    hits = 0
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4 - dx
            py = y + (sy + 0.5) / 4 - dy
            if grow == 0:
                hits += inside(px, py, points)
            else:
                hits += any(inside(px + ox * grow, py + oy * grow, points)
                            for ox, oy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1),
                                           (0.7, 0.7), (-0.7, 0.7), (0.7, -0.7), (-0.7, -0.7)))
    return hits / 16


def blend(under, colour, alpha):
    """Straight-alpha 'over' of colour (RGB) with alpha onto the ARGB pixel under."""
    ua = (under >> 24) / 255
    oa = alpha + ua * (1 - alpha)
    if oa <= 0:
        return 0
    out = [0, 0, 0]
    for k, shift in enumerate((16, 8, 0)):
        uc = (under >> shift) & 0xFF
        cc = (colour >> shift) & 0xFF
        out[k] = round((cc * alpha + uc * ua * (1 - alpha)) / oa)
    return (round(oa * 255) << 24) | (out[0] << 16) | (out[1] << 8) | out[2]


def main():
    px = [0] * (W * H)
    for y in range(H):
        for x in range(W):
            p = 0
            shadow = coverage(x, y, ARROW, grow=1.0, dx=1.5, dy=1.5)
            p = blend(p, 0x000000, 0.35 * shadow)
            p = blend(p, 0x101010, coverage(x, y, ARROW, grow=1.0))
            p = blend(p, 0xFFFFFF, coverage(x, y, ARROW))
            px[y * W + x] = p
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, W, H, 32, 0x28)
    body = b"".join(struct.pack("<I", p) for p in px)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_arrow.tga"), "wb") as f:
        f.write(header + body)


if __name__ == "__main__":
    main()
