#!/usr/bin/env python3
"""Draws the program's eleven image cursors as 32 x 32 32-bit Targa files (uncompressed, top row first).

Each cursor is a few filled shapes with a one-pixel dark outline so that it shows on light and dark
backgrounds. Run it from anywhere; it writes the .tga files next to itself.
"""
import math
import os
import struct

SIZE = 32
WHITE = 0xFFFFFFFF
BLACK = 0xFF000000


class Canvas:
    def __init__(self):
        self.px = [0] * (SIZE * SIZE)

    def set(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y * SIZE + x] = colour

    def get(self, x, y):
        return self.px[y * SIZE + x]

    def fill(self, inside, colour):
        """Paints every pixel whose centre the predicate takes."""
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(x + 0.5, y + 0.5):
                    self.set(x, y, colour)

    def polygon(self, points, colour):
        def inside(px, py):
            hit = False
            j = len(points) - 1
            for i, (xi, yi) in enumerate(points):
                xj, yj = points[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit

        self.fill(inside, colour)

    def circle(self, cx, cy, r, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def ring(self, cx, cy, r, width, colour):
        self.fill(lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def line(self, x1, y1, x2, y2, width, colour):
        def inside(px, py):
            dx, dy = x2 - x1, y2 - y1
            t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy)))
            return math.hypot(px - (x1 + t * dx), py - (y1 + t * dy)) <= width / 2

        self.fill(inside, colour)

    def outline(self, colour=BLACK):
        """A one-pixel border around everything painted so far."""
        painted = [p != 0 for p in self.px]
        for y in range(SIZE):
            for x in range(SIZE):
                if painted[y * SIZE + x]:
                    continue
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        nx, ny = x + dx, y + dy
                        if 0 <= nx < SIZE and 0 <= ny < SIZE and painted[ny * SIZE + nx]:
                            self.set(x, y, colour)
                            break
                    else:
                        continue
                    break

    def save(self, name):
        header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
        body = b"".join(struct.pack("<I", p) for p in self.px)
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as f:
            f.write(header + body)


def double_arrow(c, y, colour, shaft=True):
    c.polygon([(1, y), (8, y - 6), (8, y + 6)], colour)
    c.polygon([(31, y), (24, y - 6), (24, y + 6)], colour)
    if shaft:
        c.line(7, y, 25, y, 3, colour)


def pencil():
    c = Canvas()
    c.line(8, 24, 27, 5, 7, 0xFFF2C14E)      # the painted wood
    c.line(25, 7, 29, 3, 7, 0xFFE58C8C)      # the rubber at the end
    c.polygon([(0, 32), (3, 21), (11, 29)], 0xFFE8D2A6)  # the sharpened cone
    c.polygon([(0, 32), (1, 28), (4, 31)], 0xFF303030)   # the lead
    c.outline()
    c.set(0, 30, 0xFF303030)  # the tip pixel is the hot spot
    c.set(0, 31, 0xFF303030)
    c.save("pencil.tga")


def grab():
    c = Canvas()
    c.polygon([(8, 14), (25, 14), (25, 24), (21, 29), (11, 29), (8, 24)], WHITE)
    for x in (10, 14, 18, 22):
        c.circle(x + 0.5, 13, 2.6, WHITE)
    c.line(6, 17, 9, 22, 4, WHITE)  # the thumb folded in
    c.outline()
    for x in (12.5, 16.5, 20.5):
        c.line(x, 11, x, 16, 1, BLACK)  # the gaps between the fingers
    c.save("grab.tga")


def eraser():
    c = Canvas()
    c.polygon([(3, 23), (17, 9), (29, 21), (15, 31)], 0xFFF4A3B5)
    c.polygon([(3, 23), (9, 17), (21, 29), (15, 31)], WHITE)  # the rubbing edge
    c.outline()
    c.save("eraser.tga")


def scissors():
    c = Canvas()
    c.polygon([(15, 19), (8, 1), (11, 1), (18, 17)], 0xFFD0D0D8)
    c.polygon([(17, 19), (24, 1), (21, 1), (14, 17)], 0xFFD0D0D8)
    c.ring(10.5, 24.5, 5, 2.2, 0xFFD04040)
    c.ring(21.5, 24.5, 5, 2.2, 0xFFD04040)
    c.circle(16, 17.5, 1.6, 0xFF505050)  # the pivot
    c.outline()
    c.save("scissors.tga")


def glue():
    c = Canvas()
    c.line(13, 13, 27, 27, 9, 0xFF6FB0E0)     # the tube
    c.line(25, 25, 29, 29, 9, 0xFF3A6F9A)     # the crimped end
    c.polygon([(3, 3), (12, 8), (8, 12)], 0xFFF0F0F0)  # the nozzle
    c.outline()
    c.set(4, 4, 0xFFF0F0F0)
    c.save("glue.tga")


def play():
    c = Canvas()
    c.polygon([(8, 4), (27, 16), (8, 28)], 0xFF4CC35A)
    c.outline()
    c.save("play.tga")


def resize_gear():
    c = Canvas()
    for k in range(8):
        a = k * math.pi / 4
        c.line(16 + 4 * math.cos(a), 10 + 4 * math.sin(a), 16 + 8 * math.cos(a), 10 + 8 * math.sin(a), 3, WHITE)
    c.circle(16, 10, 5.5, WHITE)
    c.circle(16, 10, 2, 0)
    double_arrow(c, 24, WHITE)
    c.outline()
    c.circle(16, 10, 2, 0)
    c.set(16, 16, c.get(16, 16) or BLACK)  # the hot spot sits between gear and arrow
    c.save("resize_gear.tga")


def resize_bar():
    c = Canvas()
    double_arrow(c, 16, WHITE)
    c.line(16, 4, 16, 28, 3, WHITE)
    c.outline()
    c.save("resize_bar.tga")


def resize_zigzag():
    c = Canvas()
    double_arrow(c, 16, WHITE, shaft=False)
    points = [(7, 16), (11, 11), (15, 21), (19, 11), (23, 21), (25, 16)]
    for (x1, y1), (x2, y2) in zip(points, points[1:]):
        c.line(x1, y1, x2, y2, 2.6, WHITE)
    c.outline()
    c.set(16, 16, c.get(16, 16) or BLACK)
    c.save("resize_zigzag.tga")


def caesura():
    c = Canvas()
    # The caesura sign (two slanted strokes) over the section's edge, with the stretch's arrow head
    # leaving the edge at the row of the hot spot.
    c.line(7, 16, 13, 3, 3, WHITE)
    c.line(16, 16, 22, 3, 3, WHITE)
    c.line(1.5, 19, 1.5, 31, 3, WHITE)
    c.polygon([(14, 29.5), (7, 24.5), (7, 31)], WHITE)
    c.line(2, 28, 8, 28, 3, WHITE)
    c.outline()
    c.set(0, 30, WHITE)  # the edge pixel is the hot spot
    c.save("caesura.tga")


def resize_destructive():
    c = Canvas()
    # The line end's bar in red, broken where the arrow passes: moving it cuts chords off or adds to them.
    double_arrow(c, 16, WHITE)
    c.line(16, 3, 16, 11, 3, 0xFFE04040)
    c.line(16, 21, 16, 29, 3, 0xFFE04040)
    c.outline()
    c.set(16, 16, c.get(16, 16) or BLACK)
    c.save("resize_destructive.tga")


if __name__ == "__main__":
    for draw in (pencil, grab, eraser, scissors, glue, play, resize_gear, resize_bar, resize_zigzag, caesura,
                 resize_destructive):
        draw()
