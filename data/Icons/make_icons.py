#!/usr/bin/env python3
"""Writes the built-in SVG icon templates into this folder, one file per icon code.

Each file is a printf template: the root element takes the size and the colour in the order of the icon's
argument kind (kind 0: red, green, blue, height, width; kind 3: width, height, red, green, blue; kind 4:
width, height, then the colour twice, for fill and stroke). The drawings are our own, on a 24 x 24 view
box, made of filled shapes only: the colour sits once on the root element and every shape inherits it, so
lines are drawn as thin filled outlines. File names are the code as 8 hex digits (the first character in the
highest byte) followed by a readable form of the code.

Run it after changing a drawing: python3 data/Icons/make_icons.py
"""

import math
import os

KIND0 = ("add! clea penc arrw dbas hear coll expa powr remo rem! clos zomo zoom clsC clsO lokF play plaF plaO "
         "knob pow2 slid sliq mini maxi gear pia3 pia2 kno2 lock").split()
KIND4 = ["live", "tonn"]

# ---------------------------------------------------------------------------------------------- primitives


def f(v):
    s = ("%.2f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def poly_d(points):
    return "M" + " L".join("%s %s" % (f(x), f(y)) for x, y in points) + " Z"


def circle_d(cx, cy, r, clockwise=True):
    sweep = 1 if clockwise else 0
    return "M%s %s A%s %s 0 1 %d %s %s A%s %s 0 1 %d %s %s Z" % (
        f(cx - r), f(cy), f(r), f(r), sweep, f(cx + r), f(cy), f(r), f(r), sweep, f(cx - r), f(cy))


def path(d, evenodd=False, opacity=None):
    attrs = ' fill-rule="evenodd"' if evenodd else ""
    if opacity is not None:
        attrs += ' fill-opacity="%s"' % f(opacity)
    return '<path d="%s"%s/>' % (d, attrs)


def rect(x, y, w, h, opacity=None):
    return path(poly_d([(x, y), (x + w, y), (x + w, y + h), (x, y + h)]), opacity=opacity)


def rrect_d(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    return ("M%s %s H%s A%s %s 0 0 1 %s %s V%s A%s %s 0 0 1 %s %s H%s A%s %s 0 0 1 %s %s V%s A%s %s 0 0 1 %s %s Z"
            % (f(x + r), f(y), f(x + w - r), f(r), f(r), f(x + w), f(y + r), f(y + h - r), f(r), f(r),
               f(x + w - r), f(y + h), f(x + r), f(r), f(r), f(x), f(y + h - r), f(y + r), f(r), f(r),
               f(x + r), f(y)))


def rrect(x, y, w, h, r, opacity=None):
    return path(rrect_d(x, y, w, h, r), opacity=opacity)


def frame(x, y, w, h, t, r=0):
    """An outline of thickness t: outer and inner rounded rectangles, even-odd."""
    inner_r = max(0, r - t)
    return path(rrect_d(x, y, w, h, r) + " " + rrect_d(x + t, y + t, w - 2 * t, h - 2 * t, inner_r), evenodd=True)


def disc(cx, cy, r, opacity=None):
    return path(circle_d(cx, cy, r), opacity=opacity)


def ring(cx, cy, r, t):
    return path(circle_d(cx, cy, r) + " " + circle_d(cx, cy, r - t), evenodd=True)


def line(x1, y1, x2, y2, w=2.0, caps=True):
    dx, dy = x2 - x1, y2 - y1
    length = math.hypot(dx, dy) or 1.0
    nx, ny = -dy / length * w / 2, dx / length * w / 2
    out = path(poly_d([(x1 + nx, y1 + ny), (x2 + nx, y2 + ny), (x2 - nx, y2 - ny), (x1 - nx, y1 - ny)]))
    if caps:
        out += disc(x1, y1, w / 2) + disc(x2, y2, w / 2)
    return out


def polyline(points, w=2.0, closed=False):
    pts = list(points) + ([points[0]] if closed else [])
    return "".join(line(a[0], a[1], b[0], b[1], w) for a, b in zip(pts, pts[1:]))


def arc(cx, cy, r, a0, a1, w=2.0, caps=True):
    """A stroked arc from angle a0 to a1 in degrees (0 = right, clockwise on screen)."""
    steps = max(4, int(abs(a1 - a0) / 8))
    outer, inner = [], []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        outer.append((cx + (r + w / 2) * math.cos(a), cy + (r + w / 2) * math.sin(a)))
        inner.append((cx + (r - w / 2) * math.cos(a), cy + (r - w / 2) * math.sin(a)))
    out = path(poly_d(outer + inner[::-1]))
    if caps:
        for a in (a0, a1):
            out += disc(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a)), w / 2)
    return out


def tri(points):
    return path(poly_d(points))


def arrow_head(x, y, direction, size=4.0):
    """A filled triangle whose tip is at (x, y), pointing in direction degrees."""
    a = math.radians(direction)
    back = (x - size * math.cos(a), y - size * math.sin(a))
    px, py = -math.sin(a) * size * 0.8, math.cos(a) * size * 0.8
    return tri([(x, y), (back[0] + px, back[1] + py), (back[0] - px, back[1] - py)])


def arrow(x1, y1, x2, y2, w=2.0, head=5.0):
    a = math.degrees(math.atan2(y2 - y1, x2 - x1))
    shorten = head * 0.7
    length = math.hypot(x2 - x1, y2 - y1) or 1.0
    ex, ey = x2 - (x2 - x1) / length * shorten, y2 - (y2 - y1) / length * shorten
    return line(x1, y1, ex, ey, w) + arrow_head(x2, y2, a, head)


def cross_polygon(cx, cy, size, t):
    """A plus sign as one polygon (so it can be cut out)."""
    s, h = size / 2, t / 2
    return poly_d([(cx - h, cy - s), (cx + h, cy - s), (cx + h, cy - h), (cx + s, cy - h), (cx + s, cy + h),
                   (cx + h, cy + h), (cx + h, cy + s), (cx - h, cy + s), (cx - h, cy + h), (cx - s, cy + h),
                   (cx - s, cy - h), (cx - h, cy - h)])


def x_polygon(cx, cy, size, t):
    """An X as one polygon."""
    base = cross_polygon(0, 0, size * 1.3, t)
    coords = [tuple(map(float, p.split())) for p in base[1:-2].split(" L")]
    c = math.cos(math.radians(45))
    return poly_d([(cx + (x - y) * c, cy + (x + y) * c) for x, y in coords])


# Strokes of a small font on a 4 x 6 grid (x 0-4, y 0-6), one list of polylines per character.
FONT = {
    "0": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1)]],
    "1": [[(1, 1), (2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "2": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (0, 6), (4, 6)]],
    "3": [[(0, 0), (4, 0), (2, 2.5), (3.5, 3), (4, 4.5), (3, 6), (1, 6), (0, 5)]],
    "4": [[(3, 6), (3, 0), (0, 4), (4, 4)]],
    "5": [[(4, 0), (0, 0), (0, 2.5), (3, 2.5), (4, 3.5), (4, 5), (3, 6), (0, 6)]],
    "6": [[(3.5, 0), (1, 0), (0, 1.5), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3.5), (3, 2.5), (0, 2.5)]],
    "7": [[(0, 0), (4, 0), (1.5, 6)]],
    "8": [[(1, 3), (0, 2), (0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (3, 3), (1, 3), (0, 4), (0, 5), (1, 6),
           (3, 6), (4, 5), (4, 4), (3, 3)]],
    "9": [[(4, 3.5), (1, 3.5), (0, 2.5), (0, 1), (1, 0), (3, 0), (4, 1), (4, 4.5), (2.5, 6), (0.5, 6)]],
    "A": [[(0, 6), (2, 0), (4, 6)], [(0.8, 3.8), (3.2, 3.8)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(0, 0), (3, 0), (4, 1), (4, 2), (3, 3)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]],
    "D": [[(0, 0), (0, 6), (2.5, 6), (4, 4.5), (4, 1.5), (2.5, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3.5), (2.5, 3.5)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(2, 0), (2, 6)], [(1, 0), (3, 0)], [(1, 6), (3, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "P": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]],
    "R": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)], [(2, 3), (4, 6)]],
    "S": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 2), (1, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "X": [[(0, 0), (4, 6)], [(4, 0), (0, 6)]],
    "?": [[(0, 1.5), (1, 0), (3, 0), (4, 1), (4, 2), (2, 3.5), (2, 4.2)], [(2, 5.8), (2, 5.9)]],
    "!": [[(2, 0), (2, 4)], [(2, 5.8), (2, 5.9)]],
    "+": [[(0, 3), (4, 3)], [(2, 1), (2, 5)]],
}


def text(chars, cx, cy, height=10.0, w=1.8):
    """Characters of the stroke font centred on (cx, cy)."""
    scale = height / 6.0
    advance = 4 * scale + w * 1.6
    total = advance * len(chars) - w * 1.6
    out = ""
    for i, ch in enumerate(chars):
        x0 = cx - total / 2 + i * advance
        y0 = cy - height / 2
        for stroke in FONT[ch]:
            pts = [(x0 + x * scale, y0 + y * scale) for x, y in stroke]
            if len(pts) == 2 and pts[0] == pts[1]:
                out += disc(pts[0][0], pts[0][1], w / 2)
            else:
                out += polyline(pts, w)
    return out


# -------------------------------------------------------------------------------------------- shared pieces


def magnifier(extra=""):
    return ring(10, 10, 6.5, 2) + line(14.8, 14.8, 20.5, 20.5, 2.6) + extra


def speaker():
    return tri([(3, 9), (7, 9), (12, 4), (12, 20), (7, 15), (3, 15)])


def folder(open_=False):
    if open_:
        return (path(poly_d([(2, 5), (9, 5), (11, 7), (19, 7), (19, 9), (6, 9), (3, 19), (2, 19)]))
                + tri([(7, 10), (23, 10), (19, 19), (4, 19)]))
    return path(poly_d([(2, 5), (9, 5), (11, 7), (22, 7), (22, 19), (2, 19)]))


def page(outline=False):
    pts = [(5, 2), (14, 2), (19, 7), (19, 22), (5, 22)]
    if outline:
        return (polyline(pts, 1.8, closed=True) + polyline([(14, 2), (14, 7), (19, 7)], 1.5))
    return path(poly_d(pts))


def cylinder(cx=12, top=4, bottom=20, rx=8, ry=3):
    # A database drum: ellipse top over a body; bands cut by thin gaps.
    body = "M%s %s A%s %s 0 0 0 %s %s V%s A%s %s 0 0 1 %s %s Z" % (
        f(cx - rx), f(top), f(rx), f(ry), f(cx + rx), f(top), f(bottom), f(rx), f(ry), f(cx - rx), f(bottom))
    top_cap = "M%s %s A%s %s 0 1 1 %s %s A%s %s 0 1 1 %s %s Z" % (
        f(cx - rx), f(top), f(rx), f(ry), f(cx + rx), f(top), f(rx), f(ry), f(cx - rx), f(top))
    return path(body) + path(top_cap, opacity=0.6)


def note(x=9, y=17, flag=True, outline=False):
    head = ring(x, y, 3.2, 1.5) if outline else disc(x, y, 3.2)
    out = head + line(x + 2.6, y - 1, x + 2.6, 3, 1.8, caps=False)
    if flag:
        out += polyline([(x + 2.6, 3), (x + 7, 6.5), (x + 6, 10)], 1.8)
    return out


def letter_box(chars, filled):
    if filled:
        return rrect(2, 2, 20, 20, 4, opacity=0.35) + text(chars, 12, 12, 11, 2)
    return frame(2, 2, 20, 20, 1.8, 4) + text(chars, 12, 12, 11, 2)


def bars(heights, width=3.0, gap=1.8, base=21):
    total = len(heights) * width + (len(heights) - 1) * gap
    x = 12 - total / 2
    out = ""
    for h in heights:
        out += rect(x, base - h, width, h)
        x += width + gap
    return out


def piano(white=7, black=(1, 2, 4, 5, 6), top=4, bottom=20, outline=False):
    x0, x1 = 2, 22
    w = (x1 - x0) / white
    out = frame(x0, top, x1 - x0, bottom - top, 1.5, 1) if outline else ""
    for i in range(1, white):
        out += rect(x0 + i * w - 0.4, top, 0.8, bottom - top)
    for i in black:
        if i < white:
            out += rect(x0 + i * w - w * 0.3, top, w * 0.6, (bottom - top) * 0.6)
    if not outline:
        out = path(poly_d([(x0, top), (x1, top), (x1, bottom), (x0, bottom)]), opacity=0.35) + out
    return out


def bubble():
    return rrect(2, 3, 20, 14, 4) + tri([(6, 16), (12, 16), (6, 21)])


def curved_arrow(clockwise=True):
    if clockwise:
        return arc(12, 13, 7, 200, 340, 2.2, caps=False) + arrow_head(19.5, 13.5, 100, 5) + line(5.4, 10.6, 5.4, 10.6, 2.2)
    return arc(12, 13, 7, 200, 340, 2.2, caps=False) + arrow_head(4.5, 13.5, 80, 5) + line(18.6, 10.6, 18.6, 10.6, 2.2)


def circular_arrow():
    return arc(12, 12, 7.5, -60, 240, 2.2, caps=False) + arrow_head(19.5, 7.0, 110, 5.5)


def guitar_grid():
    out = ""
    for i in range(5):
        out += rect(5 + i * 3.5 - 0.5, 6, 1, 15)
    for j in range(4):
        out += rect(5, 6 + j * 5 - 0.5, 14, 1)
    out += rect(5, 5, 14, 2)
    return out


def gear(cx=12, cy=12, r=6.5, teeth=8):
    out = ring(cx, cy, r, 3)
    for i in range(teeth):
        a = math.radians(i * 360 / teeth)
        ca, sa = math.cos(a), math.sin(a)
        pts = []
        for (u, v) in ((r - 1, -1.7), (r + 3, -1.4), (r + 3, 1.4), (r - 1, 1.7)):
            pts.append((cx + u * ca - v * sa, cy + u * sa + v * ca))
        out += tri(pts)
    return out


def lock(open_=False, filled=True):
    body = rrect(4, 10, 16, 12, 2) if filled else frame(4, 10, 16, 12, 1.8, 2)
    shackle = arc(12, 9, 5, 180, 360 if not open_ else 330, 2.2, caps=False)
    legs = line(7, 9, 7, 11, 2.2, caps=False)
    if not open_:
        legs += line(17, 9, 17, 11, 2.2, caps=False)
    return body + shackle + legs


def sun():
    out = disc(12, 12, 4.5)
    for i in range(8):
        a = math.radians(i * 45)
        out += line(12 + 7 * math.cos(a), 12 + 7 * math.sin(a), 12 + 9.5 * math.cos(a), 12 + 9.5 * math.sin(a), 1.8)
    return out


def headphones():
    return arc(12, 13, 8, 180, 360, 2.2, caps=False) + rrect(3, 13, 4.5, 8, 1.5) + rrect(16.5, 13, 4.5, 8, 1.5)


def wave(amplitude=5, cycles=2, y=12):
    pts = [(2 + i * 0.5, y - amplitude * math.sin(i * 0.5 / 20 * cycles * 2 * math.pi)) for i in range(41)]
    return polyline(pts, 2)


# ----------------------------------------------------------------------------------------------- drawings

D = {}

# Transport and media
D["PLAY"] = tri([(6, 3), (21, 12), (6, 21)])
D["play"] = tri([(7, 4), (20, 12), (7, 20)])
D["STOP"] = rrect(4, 4, 16, 16, 2)
D["RECO"] = disc(12, 12, 8)
D["plaF"] = path(circle_d(12, 12, 10) + " " + poly_d([(9, 7), (17, 12), (9, 17)]), evenodd=True)
D["plaO"] = ring(12, 12, 10, 2) + tri([(9.5, 7.5), (16.5, 12), (9.5, 16.5)])
D["PLYT"] = tri([(3, 4), (12, 9), (3, 14)]) + rect(14, 5, 8, 2) + rect(14, 11, 8, 2) + rect(3, 17, 19, 2)
D["FORW"] = tri([(2, 5), (12, 12), (2, 19)]) + tri([(12, 5), (22, 12), (12, 19)])
D["BACK"] = tri([(22, 5), (12, 12), (22, 19)]) + tri([(12, 5), (2, 12), (12, 19)])
D["FFRW"] = tri([(4, 5), (16, 12), (4, 19)]) + rect(17, 5, 3, 14)
D["FBCK"] = tri([(20, 5), (8, 12), (20, 19)]) + rect(4, 5, 3, 14)
D["SFRW"] = tri([(7, 7), (15, 12), (7, 17)]) + rect(16, 7, 2, 10)
D["SBCK"] = tri([(17, 7), (9, 12), (17, 17)]) + rect(6, 7, 2, 10)
D["REPE"] = (arc(12, 12, 7, 200, 340, 2.2, caps=False) + arrow_head(19.2, 10.5, 90, 4.5)
             + arc(12, 12, 7, 20, 160, 2.2, caps=False) + arrow_head(4.8, 13.5, 270, 4.5))
D["REP1"] = D["REPE"] + text("1", 12, 12, 6, 1.6)
D["SECT"] = polyline([(8, 3), (4, 3), (4, 21), (8, 21)], 2) + polyline([(16, 3), (20, 3), (20, 21), (16, 21)], 2)

# Arrows
D["arr>"] = tri([(8, 4), (17, 12), (8, 20)])
D["arr<"] = tri([(16, 4), (7, 12), (16, 20)])
D["arr^"] = tri([(4, 16), (12, 7), (20, 16)])
D["arrv"] = tri([(4, 8), (12, 17), (20, 8)])
D["down"] = arrow(12, 3, 12, 21, 2.4, 7)
D["up!!"] = arrow(12, 21, 12, 3, 2.4, 7)
D["left"] = arrow(21, 12, 3, 12, 2.4, 7)
D["righ"] = arrow(3, 12, 21, 12, 2.4, 7)
D["arlr"] = arrow(12, 12, 2, 12, 2, 6) + arrow(12, 12, 22, 12, 2, 6)
D["arLR"] = D["arlr"] + rect(11, 6, 2, 12)
D["arUD"] = arrow(12, 12, 12, 2, 2, 6) + arrow(12, 12, 12, 22, 2, 6)
D["arrw"] = tri([(5, 2), (19, 14), (12, 14), (16, 21), (13, 22), (9, 15), (5, 19)])
D["sele"] = tri([(6, 2), (18, 14), (12, 14.5), (15.5, 21), (13, 22), (9.5, 15.5), (6, 19)])
D["coll"] = polyline([(5, 15), (12, 8), (19, 15)], 2.6)
D["expa"] = polyline([(5, 9), (12, 16), (19, 9)], 2.6)
D["xfrr"] = arrow(3, 8, 21, 8, 2, 6) + arrow(21, 16, 3, 16, 2, 6)
D["2all"] = arrow(4, 12, 18, 5, 2, 5) + arrow(4, 12, 20, 12, 2, 5) + arrow(4, 12, 18, 19, 2, 5)
D["drag"] = (arrow(12, 12, 12, 2, 1.8, 5) + arrow(12, 12, 12, 22, 1.8, 5) + arrow(12, 12, 2, 12, 1.8, 5)
             + arrow(12, 12, 22, 12, 1.8, 5))
D["size"] = arrow(12, 12, 3, 3, 2, 6) + arrow(12, 12, 21, 21, 2, 6)
D["widt"] = arrow(12, 12, 4, 12, 2, 5) + arrow(12, 12, 20, 12, 2, 5) + rect(1, 5, 2, 14) + rect(21, 5, 2, 14)
D["wid2"] = arrow(9, 12, 3, 12, 2, 5) + arrow(15, 12, 21, 12, 2, 5) + rect(11, 4, 2, 16)
D["rise"] = polyline([(2, 19), (8, 13), (12, 16), (19, 7)], 2.2) + arrow_head(22, 4, -45, 6)
D["decl"] = polyline([(2, 5), (8, 11), (12, 8), (19, 17)], 2.2) + arrow_head(22, 20, 45, 6)
D["redo"] = curved_arrow(True)
D["undo"] = curved_arrow(False)
D["refr"] = circular_arrow()
D["ref2"] = arc(12, 12, 7.5, 20, 160, 2.2, caps=False) + arrow_head(4.3, 13.8, 250, 5) + arc(12, 12, 7.5, 200, 340, 2.2, caps=False) + arrow_head(19.7, 10.2, 70, 5)
D["rsta"] = circular_arrow() + disc(12, 12, 2.5)
D["upda"] = circular_arrow() + arrow(12, 8, 12, 16, 1.8, 4.5)
D["DL!!"] = arrow(12, 2, 12, 16, 2.6, 7) + rect(4, 19, 16, 2.5)

# Marks of buttons, lists and check boxes
D["chck"] = polyline([(4, 12.5), (9.5, 18), (20, 6)], 3)
D["clea"] = line(5, 5, 19, 19, 2.6) + line(19, 5, 5, 19, 2.6)
D["clos"] = line(6, 6, 18, 18, 2.4) + line(18, 6, 6, 18, 2.4)
D["CLOS"] = line(3, 3, 21, 21, 3.2) + line(21, 3, 3, 21, 3.2)
D["clsC"] = path(circle_d(12, 12, 10) + " " + x_polygon(12, 12, 11, 2.6), evenodd=True)
D["clsO"] = ring(12, 12, 10, 2) + line(8, 8, 16, 16, 2.2) + line(16, 8, 8, 16, 2.2)
D["ch0O"] = frame(3, 3, 18, 18, 2, 3)
D["ch0F"] = rrect(3, 3, 18, 18, 3)
D["ch1O"] = frame(3, 3, 18, 18, 2, 3) + polyline([(7, 12), (10.5, 15.5), (17, 8.5)], 2.6)
D["ch1F"] = path(rrect_d(3, 3, 18, 18, 3) + " " + poly_d([(6.2, 11.6), (8.0, 9.8), (10.5, 12.3), (16, 6.8),
                                                            (17.8, 8.6), (10.5, 15.9)]), evenodd=True)
D["ch?F"] = path(rrect_d(3, 3, 18, 18, 3) + " " + poly_d([(7, 10.8), (17, 10.8), (17, 13.2), (7, 13.2)]),
                 evenodd=True)
D["radO"] = ring(12, 12, 9, 2)
D["radi"] = ring(12, 12, 9, 2) + disc(12, 12, 4.5)
D["add!"] = ring(12, 12, 10, 2) + path(cross_polygon(12, 12, 11, 2.4))
D["(+)o"] = ring(12, 12, 10, 2) + path(cross_polygon(12, 12, 10, 2.2))
D["(+)f"] = path(circle_d(12, 12, 10) + " " + cross_polygon(12, 12, 11, 2.6), evenodd=True)
D["[+]o"] = frame(2, 2, 20, 20, 2, 3) + path(cross_polygon(12, 12, 10, 2.2))
D["[+]f"] = path(rrect_d(2, 2, 20, 20, 3) + " " + cross_polygon(12, 12, 11, 2.6), evenodd=True)
D["add+"] = frame(3, 3, 18, 18, 1.8, 2) + path(cross_polygon(12, 12, 10, 2.2))
D["plus"] = path(cross_polygon(12, 12, 16, 2.6))
D["PLUS"] = path(cross_polygon(12, 12, 20, 4))
D["+   "] = path(cross_polygon(12, 12, 14, 3))
D["-   "] = rect(5, 10.5, 14, 3)
D["  +1"] = path(cross_polygon(7, 12, 9, 2.2)) + text("1", 16, 12, 12, 2.2)
D["remo"] = ring(12, 12, 10, 2) + rect(6.5, 10.8, 11, 2.4)
D["rem!"] = path(circle_d(12, 12, 10) + " " + poly_d([(6, 10.7), (18, 10.7), (18, 13.3), (6, 13.3)]), evenodd=True)
D["warn"] = path(poly_d([(12, 2), (23, 21), (1, 21)]) + " " + poly_d([(10.8, 8), (13.2, 8), (12.8, 15), (11.2, 15)])
                 + " " + circle_d(12, 17.8, 1.4, clockwise=False), evenodd=True)
D["info"] = path(circle_d(12, 12, 10) + " " + poly_d([(10.8, 10), (13.2, 10), (13.2, 18), (10.8, 18)]) + " "
                 + circle_d(12, 6.8, 1.5, clockwise=False), evenodd=True)
D["help"] = ring(12, 12, 10, 2) + text("?", 12, 12, 10, 2)
D["hlpb"] = path(rrect_d(2, 3, 20, 14, 4) + " " + poly_d([(10.9, 11.3), (13.1, 11.3), (13.1, 13.5), (10.9, 13.5)])
                 + " " + "M9 8 A3 3 0 1 1 13.1 10.8 L13.1 10.9 L10.9 10.9 L10.9 9.3 A1 1 0 1 0 9 8.2 Z",
                 evenodd=True) + tri([(6, 16), (12, 16), (6, 21)])
D["lst1"] = rect(3, 5, 18, 2.5) + rect(3, 11, 18, 2.5) + rect(3, 17, 18, 2.5)
D["lst2"] = disc(4.5, 6, 1.6) + rect(8, 5, 13, 2.2) + disc(4.5, 12, 1.6) + rect(8, 11, 13, 2.2) + disc(4.5, 18, 1.6) + rect(8, 17, 13, 2.2)
D["lst3"] = rect(3, 4, 5, 4) + rect(10, 5, 11, 2) + rect(3, 10, 5, 4) + rect(10, 11, 11, 2) + rect(3, 16, 5, 4) + rect(10, 17, 11, 2)
D["menu"] = rect(3, 5, 18, 2.6) + rect(3, 10.7, 18, 2.6) + rect(3, 16.4, 18, 2.6)
D["lst<"] = rect(10, 5, 11, 2.2) + rect(10, 11, 11, 2.2) + rect(10, 17, 11, 2.2) + tri([(7, 7), (2, 12), (7, 17)])
D["lst>"] = rect(3, 5, 11, 2.2) + rect(3, 11, 11, 2.2) + rect(3, 17, 11, 2.2) + tri([(17, 7), (22, 12), (17, 17)])
D["lst^"] = rect(3, 5, 11, 2.2) + rect(3, 11, 11, 2.2) + rect(3, 17, 11, 2.2) + tri([(15, 11), (18.5, 5), (22, 11)])
D["lstv"] = rect(3, 5, 11, 2.2) + rect(3, 11, 11, 2.2) + rect(3, 17, 11, 2.2) + tri([(15, 13), (18.5, 19), (22, 13)])
D["ls^v"] = rect(3, 5, 6, 2) + rect(3, 11, 9, 2) + rect(3, 17, 12, 2) + arrow(19, 20, 19, 3, 2, 5)
D["lsv^"] = rect(3, 5, 12, 2) + rect(3, 11, 9, 2) + rect(3, 17, 6, 2) + arrow(19, 3, 19, 21, 2, 5)
D["morv"] = disc(12, 5, 2.2) + disc(12, 12, 2.2) + disc(12, 19, 2.2)
D["morh"] = disc(5, 12, 2.2) + disc(12, 12, 2.2) + disc(19, 12, 2.2)
D["2dot"] = disc(8, 12, 2) + disc(16, 12, 2)
D["1dot"] = disc(12, 12, 2)
D["2DOT"] = disc(7, 12, 3.5) + disc(17, 12, 3.5)
D["1DOT"] = disc(12, 12, 4)
D["circ"] = disc(12, 12, 8)
D["cirO"] = ring(12, 12, 8, 2)
D["focu"] = (polyline([(3, 8), (3, 3), (8, 3)], 2) + polyline([(16, 3), (21, 3), (21, 8)], 2)
             + polyline([(21, 16), (21, 21), (16, 21)], 2) + polyline([(8, 21), (3, 21), (3, 16)], 2) + disc(12, 12, 2.5))
D["selA"] = "".join(rect(x, 3, 2.5, 1.8) + rect(x, 19.2, 2.5, 1.8) for x in (3, 8, 13, 18.5)) + "".join(
    rect(3, y, 1.8, 2.5) + rect(19.2, y, 1.8, 2.5) for y in (7, 11.5, 15))

# Files and data
D["dbas"] = cylinder()
D["dba+"] = cylinder(10, 4, 18, 7, 2.6) + path(cross_polygon(18.5, 18.5, 8, 2.2))
D["dba<"] = cylinder(14, 4, 20, 7, 2.6) + arrow(9, 12, 1, 12, 2, 5)
D["dbav"] = cylinder(12, 3, 14, 8, 2.6) + arrow(12, 14, 12, 23, 2, 5)
D["file"] = page()
D["filO"] = page(outline=True)
D["flmu"] = path(poly_d([(5, 2), (14, 2), (19, 7), (19, 22), (5, 22)]) + " " + circle_d(10, 17, 2.3, False) + " "
                 + poly_d([(11.5, 17), (11.5, 8), (15, 9.5), (15, 11), (13, 10.4), (13, 17)]), evenodd=True)
D["flmO"] = page(outline=True) + disc(10, 17, 2.2) + line(11.8, 16.5, 11.8, 9, 1.6, caps=False) + line(11.8, 9, 15, 10.5, 1.6)
D["fexp"] = path(poly_d([(3, 2), (12, 2), (16, 6), (16, 10), (10, 10), (10, 16), (16, 16), (16, 22), (3, 22)])) + arrow(12, 13, 23, 13, 2, 5)
D["fexO"] = polyline([(16, 9), (16, 6), (12, 2), (3, 2), (3, 22), (16, 22), (16, 17)], 1.8) + arrow(9, 13, 23, 13, 2, 5)
D["fold"] = folder()
D["folO"] = folder(open_=True)
D["save"] = path(poly_d([(3, 3), (17, 3), (21, 7), (21, 21), (3, 21)]) + " " + poly_d([(7, 3.8), (15, 3.8), (15, 9), (7, 9)])
                 + " " + rrect_d(7, 13, 10, 6, 1), evenodd=True)
D["impo"] = arrow(12, 2, 12, 15, 2.2, 6) + polyline([(3, 13), (3, 21), (21, 21), (21, 13)], 2.2)
D["expo"] = arrow(12, 16, 12, 2, 2.2, 6) + polyline([(3, 13), (3, 21), (21, 21), (21, 13)], 2.2)
D["copy"] = frame(8, 8, 13, 13, 1.8, 2) + polyline([(5, 16), (3, 16), (3, 3), (16, 3), (16, 5)], 1.8)
D["past"] = frame(4, 4, 16, 18, 1.8, 2) + rrect(8, 2, 8, 4, 1.5) + rect(8, 11, 8, 1.8) + rect(8, 15, 8, 1.8)
D["clon"] = rrect(8, 8, 13, 13, 2) + frame(3, 3, 13, 13, 1.8, 2)
D["cln2"] = frame(8, 8, 13, 13, 1.8, 2) + rrect(3, 3, 13, 13, 2, opacity=0.5)
D["dele"] = rect(4, 5, 16, 2) + rrect(9, 2, 6, 3, 1) + path(poly_d([(6, 8), (18, 8), (17, 22), (7, 22)]) + " "
                                                             + poly_d([(9, 10), (10.5, 10), (10.5, 20), (9, 20)])
                                                             + " " + poly_d([(13.5, 10), (15, 10), (15, 20), (13.5, 20)]), evenodd=True)
D["del!"] = rect(4, 5, 16, 2) + rrect(9, 2, 6, 3, 1) + polyline([(6, 8), (7, 22), (17, 22), (18, 8)], 1.8) + line(12, 10, 12, 19, 1.6)
D["scri"] = page(outline=True) + rect(8, 10, 8, 1.6) + rect(8, 13.5, 8, 1.6) + rect(8, 17, 6, 1.6)
D["book"] = path(poly_d([(3, 4), (11, 4), (12, 5), (12, 21), (11, 20), (3, 20)])) + path(poly_d([(21, 4), (13, 4), (13, 21), (14, 20), (21, 20)]), )
D["mail"] = path(rrect_d(2, 5, 20, 14, 2) + " " + poly_d([(4, 7.5), (12, 13), (20, 7.5), (20, 9.8), (12, 15.4), (4, 9.8)]), evenodd=True)
D["clou"] = disc(8, 14, 5) + disc(13.5, 10.5, 6) + disc(18, 15, 4) + rect(8, 14, 10, 5)
D["clup"] = D["clou"].replace('"/>', '" fill-opacity="0.45"/>') + arrow(12, 21, 12, 9, 2.2, 5.5)
D["cldn"] = D["clou"].replace('"/>', '" fill-opacity="0.45"/>') + arrow(12, 8, 12, 21, 2.2, 5.5)

# Music
D["note"] = note()
D["noto"] = note(outline=True)
D["musi"] = disc(6, 18, 3) + disc(17, 16, 3) + rect(8, 4, 2, 14) + rect(19, 3, 2, 13) + path(poly_d([(8, 4), (21, 2), (21, 5), (8, 7)]))
D["notM"] = note(7, 17) + text("M", 18.5, 16, 7, 1.6)
D["chrd"] = disc(9, 19, 2.6) + disc(9, 13, 2.6) + disc(9, 7, 2.6) + rect(11, 3, 1.8, 16) + rect(2, 21.5, 20, 1)
D["phra"] = disc(5, 18, 2.4) + disc(13, 15, 2.4) + disc(20, 12, 2.4) + rect(6.8, 5, 1.6, 13) + rect(14.8, 4, 1.6, 11) + rect(21.2, 3, 1.6, 9) + path(poly_d([(6.8, 5), (22.8, 3), (22.8, 5), (6.8, 7)]))
D["rest"] = polyline([(9, 3), (14, 8), (10, 12), (15, 17), (11, 16), (10, 20)], 2.2)
D["QNre"] = polyline([(10, 3), (14, 7.5), (10.5, 11.5), (14.5, 16)], 2.4) + arc(11.5, 18.5, 2.5, 0, 200, 2.2)
D["flat"] = line(8, 2, 8, 21, 2.2) + polyline([(8, 14), (11, 12), (15, 12.5), (15, 15.5), (8, 21)], 2.2)
D["shar"] = line(9, 3, 9, 21, 2) + line(15, 3, 15, 21, 2) + line(5, 10, 19, 7, 2.6) + line(5, 17, 19, 14, 2.6)
D["caes"] = line(8, 5, 12, 19, 2.2) + line(13, 5, 17, 19, 2.2)
D["stro"] = polyline([(5, 6), (19, 12), (5, 18)], 3)
D["medi"] = polyline([(7, 8), (17, 12), (7, 16)], 2.4)
D["weak"] = polyline([(9, 10), (15, 12), (9, 14)], 1.8)
D["voic"] = disc(12, 7, 4.5) + path("M4 21 A8 7 0 0 1 20 21 Z")
D["song"] = note(8, 17) + rect(14, 6, 8, 1.8) + rect(14, 11, 8, 1.8) + rect(14, 16, 6, 1.8)
D["chdB"] = frame(3, 3, 18, 18, 1.8, 2) + disc(9, 15, 2) + disc(9, 10, 2) + disc(15, 12.5, 2)
D["Gchd"] = guitar_grid() + disc(8.5, 13.5, 1.8) + disc(12, 18.5, 1.8) + disc(15.5, 8.5, 1.8)
D["Gele"] = guitar_grid() + disc(5, 13.5, 1.8) + disc(19, 13.5, 1.8)
D["Gaco"] = guitar_grid() + disc(12, 8.5, 1.8) + ring(5, 2.5, 1.6, 1) + ring(19, 2.5, 1.6, 1)
D["GchO"] = guitar_grid() + ring(8.5, 2.5, 1.7, 1.1) + ring(15.5, 2.5, 1.7, 1.1)
D["GchX"] = guitar_grid() + line(3.8, 1, 6.2, 3.6, 1.2) + line(6.2, 1, 3.8, 3.6, 1.2)
D["cof5"] = ring(12, 12, 9, 1.6) + "".join(
    disc(12 + 9 * math.cos(math.radians(i * 30)), 12 + 9 * math.sin(math.radians(i * 30)), 1.6) for i in range(12))
D["tonn"] = "".join(line(*a, *b, 1.4) for a, b in (((4, 18), (20, 18)), ((8, 11), (16, 11)), ((4, 18), (12, 4)), ((20, 18), (12, 4)), ((8, 11), (12, 18)), ((16, 11), (12, 18)))) + "".join(disc(x, y, 1.8) for x, y in ((4, 18), (12, 18), (20, 18), (8, 11), (16, 11), (12, 4)))
D["metr"] = path(poly_d([(8, 2), (16, 2), (20, 22), (4, 22)]) + " " + poly_d([(11.3, 17), (12.7, 17), (17, 6), (15.8, 5.4)]), evenodd=True)
D["pian"] = piano()
D["pibw"] = piano(outline=True)
D["piaw"] = frame(2, 4, 20, 16, 1.5, 1) + "".join(rect(2 + i * 20 / 7 - 0.4, 4, 0.8, 16) for i in range(1, 7))
D["piaN"] = piano(5, (1, 2, 4))
D["pia3"] = piano(3, (1, 2))
D["pia2"] = piano(2, (1,))
D["drum"] = path("M4 9 A8 3 0 0 1 20 9 V17 A8 3 0 0 1 4 17 Z") + line(6, 2, 11, 7, 1.6) + line(18, 2, 13, 7, 1.6)
D["prc1"] = path("M4 11 A8 3 0 0 1 20 11 V19 A8 3 0 0 1 4 19 Z") + disc(12, 4, 2)
D["prc2"] = path("M4 11 A8 3 0 0 1 20 11 V19 A8 3 0 0 1 4 19 Z") + disc(8, 4, 2) + disc(16, 4, 2)
D["prc3"] = path("M4 11 A8 3 0 0 1 20 11 V19 A8 3 0 0 1 4 19 Z") + disc(5, 4, 2) + disc(12, 4, 2) + disc(19, 4, 2)
D["flau"] = rrect(1, 10, 22, 4, 2) + "".join(disc(x, 8, 1.2) for x in (8, 11, 14, 17))
D["tube"] = rrect(3, 9, 18, 6, 3) + rect(20, 7, 2, 10)
D["wave"] = wave()
D["curv"] = polyline([(2, 19), (6, 16), (9, 10), (12, 7), (15, 8), (18, 13), (22, 15)], 2.2)
D["mute"] = speaker() + line(15, 9, 21, 15, 2) + line(21, 9, 15, 15, 2)
D["mut2"] = speaker() + line(15, 12, 21, 12, 2.2)
D["mutA"] = speaker() + text("A", 18.5, 12, 8, 1.6)
D["volu"] = speaker() + arc(12, 12, 4.5, -45, 45, 1.8) + arc(12, 12, 8.5, -50, 50, 1.8)
D["volo"] = speaker() + line(15, 9, 21, 15, 2) + line(21, 9, 15, 15, 2)
D["volm"] = speaker() + arc(12, 12, 4.5, -45, 45, 1.8)
D["solo"] = letter_box("S", True)
D["|||m"] = rect(4, 4, 3, 16) + rect(10.5, 4, 3, 16) + rect(17, 4, 3, 16) + line(3, 21, 21, 3, 1.8)
D["|||s"] = rect(4, 4, 3, 16, opacity=0.4) + rect(10.5, 4, 3, 16) + rect(17, 4, 3, 16, opacity=0.4)
D["|||p"] = rect(4, 10, 3, 10) + rect(10.5, 4, 3, 16) + rect(17, 10, 3, 10)
D["|||n"] = frame(3, 3, 5, 18, 1.4) + frame(9.5, 3, 5, 18, 1.4) + frame(16, 3, 5, 18, 1.4)
D["IIII"] = rect(3, 4, 2.5, 16) + rect(8.2, 4, 2.5, 16) + rect(13.4, 4, 2.5, 16) + rect(18.6, 4, 2.5, 16)
D["velo"] = bars([4, 8, 12, 16], 3, 1.8)
D["Velo"] = rect(3, 18, 3, 3) + rect(8, 14, 3, 7) + rect(13, 9, 3, 12) + rect(18, 4, 3, 17) + disc(4.5, 18, 1.5) + disc(9.5, 14, 1.5) + disc(14.5, 9, 1.5) + disc(19.5, 4, 1.5)
D["quan"] = "".join(rect(3 + i * 6, 3, 1, 18, opacity=0.5) for i in range(4)) + rect(3, 6, 6, 3) + rect(9, 12, 6, 3) + rect(15, 17, 6, 3)
D["equa"] = rect(4, 7.5, 16, 2.8) + rect(4, 13.7, 16, 2.8)
D["slid"] = rect(2, 11, 20, 2) + rrect(9, 6, 5, 12, 1.5)
D["sliq"] = rect(11, 2, 2, 20) + rrect(6, 9, 12, 5, 1.5)
D["knob"] = path(circle_d(12, 12, 9) + " " + poly_d([(11, 4), (13, 4), (13, 11), (11, 11)]), evenodd=True)
D["kno2"] = ring(12, 12, 9, 2) + disc(12, 7, 2)
D["MIDI"] = ring(12, 12, 10, 2) + "".join(
    disc(12 + 6 * math.cos(math.radians(a)), 12 + 6 * math.sin(math.radians(a)), 1.5) for a in (180, 225, 270, 315, 0)) + rect(10.5, 19, 3, 2)
D["trac"] = rrect(2, 3, 20, 5, 1) + rrect(2, 10, 14, 5, 1) + rrect(2, 17, 18, 5, 1)
D["stru"] = rect(9, 2, 6, 5) + rect(2, 17, 6, 5) + rect(16, 17, 6, 5) + polyline([(12, 7), (12, 12), (5, 12), (5, 17)], 1.6) + polyline([(12, 12), (19, 12), (19, 17)], 1.6)
D["LAYO"] = frame(2, 3, 20, 18, 1.8, 2) + rect(2, 9, 20, 1.8) + rect(9, 9, 1.8, 12)
D["timl"] = rect(2, 4, 20, 1.8) + rrect(4, 8, 9, 4, 1) + rrect(10, 14, 10, 4, 1) + rect(7, 2, 1.6, 20, opacity=0.6)
D["CDEF"] = text("C", 12, 12, 12, 2.4)
D["snap"] = arc(12, 10, 6, 0, 180, 4, caps=False) + rect(4, 4, 4, 6) + rect(16, 4, 4, 6) + rect(4, 2, 4, 2.5, opacity=0.5) + rect(16, 2, 4, 2.5, opacity=0.5)
D["rang"] = polyline([(6, 4), (3, 4), (3, 20), (6, 20)], 2) + polyline([(18, 4), (21, 4), (21, 20), (18, 20)], 2) + rect(7, 11, 10, 2)
D["grd2"] = "".join(frame(3 + i * 6.5, 3 + j * 6.5, 5, 5, 1.3) for i in range(3) for j in range(3))
D["grid"] = "".join(rect(3 + i * 6.5, 3 + j * 6.5, 5, 5) for i in range(3) for j in range(3))
D["GRID"] = frame(2, 2, 20, 20, 1.6) + rect(8, 2, 1.6, 20) + rect(14.4, 2, 1.6, 20) + rect(2, 8, 20, 1.6) + rect(2, 14.4, 20, 1.6)
D["subd"] = frame(2, 6, 20, 12, 1.8) + rect(7, 6, 1.4, 12) + rect(11.3, 6, 1.4, 12) + rect(15.6, 6, 1.4, 12)
D["rule"] = frame(2, 7, 20, 10, 1.6) + "".join(rect(4 + i * 3, 7, 1.2, 4 if i % 2 else 6) for i in range(6))
D["rul+"] = frame(2, 10, 14, 8, 1.6) + "".join(rect(4 + i * 3, 10, 1.2, 3 if i % 2 else 5) for i in range(4)) + path(cross_polygon(18.5, 5.5, 8, 2))
D["font"] = text("A", 12, 12, 16, 2.8)
D["AI!!"] = text("AI", 12, 12, 11, 2.2)
D["AI!2"] = frame(1, 4, 22, 16, 1.6, 3) + text("AI", 12, 12, 8, 1.8)
D["Neur"] = "".join(line(5, y1, 19, y2, 1) for y1 in (6, 12, 18) for y2 in (9, 15)) + "".join(disc(5, y, 2.2) for y in (6, 12, 18)) + disc(19, 9, 2.2) + disc(19, 15, 2.2)
D["syna"] = line(6, 6, 18, 18, 1.6) + line(6, 18, 18, 6, 1.6) + disc(12, 12, 3.2) + disc(6, 6, 2) + disc(18, 18, 2) + disc(6, 18, 2) + disc(18, 6, 2)

# Tools and objects
D["penc"] = tri([(16, 3), (21, 8), (9, 20), (4, 15)]) + tri([(3.5, 16), (8, 20.5), (2.5, 21.5)])
D["pick"] = tri([(13, 7), (17, 11), (7, 21), (3, 21), (3, 17)]) + path(circle_d(18, 6, 3.6)) + line(12, 5, 19, 12, 2.4)
D["eras"] = tri([(14, 3), (22, 11), (13, 20), (5, 12)]) + path(poly_d([(5, 12), (13, 20), (10, 21), (5, 21), (2, 17)]), opacity=0.5) + rect(12, 20, 10, 1.6)
D["wren"] = line(5, 19, 14, 10, 3.2) + arc(16.5, 7.5, 4, 100, 350, 2.6, caps=False)
D["hamm"] = rrect(4, 3, 12, 6, 1) + line(10, 9, 10, 22, 2.8)
D["brus"] = line(19, 3, 11, 13, 2.4) + path("M11 12 C14 14 12 20 4 21 C6 18 6 13 11 12 Z")
D["glue"] = rrect(7, 9, 10, 13, 2) + tri([(9, 9), (15, 9), (12, 2)])
D["filt"] = tri([(2, 3), (22, 3), (14, 12), (14, 20), (10, 22), (10, 12)])
D["magn"] = magnifier()
D["sear"] = magnifier()
D["zoom"] = magnifier(path(cross_polygon(10, 10, 7, 1.8)))
D["zomo"] = magnifier(rect(6.5, 9.1, 7, 1.8))
D["stmp"] = rrect(9, 2, 6, 8, 3) + rect(10.5, 9, 3, 4) + rrect(3, 13, 18, 4, 1) + rect(3, 19, 18, 2)
D["pale"] = path(circle_d(12, 12, 10) + " " + circle_d(7, 10, 1.8, False) + " " + circle_d(11, 6.5, 1.8, False) + " "
                 + circle_d(16, 8, 1.8, False) + " " + circle_d(15, 16, 2.6, False), evenodd=True)
D["keyb"] = path(rrect_d(1, 5, 22, 14, 2) + " " + " ".join(
    poly_d([(x, y), (x + 2, y), (x + 2, y + 2), (x, y + 2)]) for x in (3.5, 7.5, 11.5, 15.5, 19) for y in (7.5, 11)) + " "
    + poly_d([(6, 14.5), (18, 14.5), (18, 16.5), (6, 16.5)]), evenodd=True)
D["mous"] = path(rrect_d(6, 2, 12, 20, 6) + " " + poly_d([(11.2, 5), (12.8, 5), (12.8, 10), (11.2, 10)]), evenodd=True)
D["eye_"] = path("M1 12 Q12 1 23 12 Q12 23 1 12 Z " + circle_d(12, 12, 4.5, False), evenodd=True) + disc(12, 12, 2.5)
D["micr"] = rrect(8, 2, 8, 12, 4) + arc(12, 10, 7, 20, 160, 1.8) + line(12, 17, 12, 21, 1.8) + rect(8, 20.5, 8, 1.6)
D["bulb"] = disc(12, 9.5, 7) + rect(9, 15, 6, 3) + rect(9.5, 19, 5, 2.2)
D["blb2"] = ring(12, 9.5, 7, 1.8) + rect(9, 16, 6, 2) + rect(9.5, 19, 5, 2.2)
D["lght"] = sun()
D["ligR"] = ring(12, 12, 10, 2) + text("R", 12, 12, 10, 2)
D["ligS"] = ring(12, 12, 10, 2) + text("S", 12, 12, 10, 2)
D["ligP"] = ring(12, 12, 10, 2) + text("P", 12, 12, 10, 2)
D["li!!"] = path(circle_d(12, 12, 10), opacity=0.45) + text("!", 12, 12, 11, 2.4)
D["lig!"] = ring(12, 12, 10, 2) + text("!", 12, 12, 11, 2.4)
D["star"] = tri([(12 + (9.5 if i % 2 == 0 else 4) * math.cos(math.radians(-90 + i * 36)),
                  12.5 + (9.5 if i % 2 == 0 else 4) * math.sin(math.radians(-90 + i * 36))) for i in range(10)])
D["hear"] = path("M12 21 L3.5 12.5 A5 5 0 0 1 12 6 A5 5 0 0 1 20.5 12.5 Z")
D["heaL"] = headphones() + line(3, 3, 21, 21, 1.8)
D["head"] = headphones()
D["flsh"] = tri([(14, 2), (5, 14), (11, 14), (9, 22), (19, 9), (13, 9)])
D["powr"] = arc(12, 13, 8, -60, 240, 2.4) + line(12, 3, 12, 12, 2.4)
D["pow2"] = path(circle_d(12, 12, 10), opacity=0.35) + arc(12, 13, 6, -60, 240, 2.2) + line(12, 5, 12, 12, 2.2)
D["gear"] = gear()
D["set!"] = gear(12, 12, 6, 6) + disc(12, 12, 1.5)
D["mech"] = gear(9, 9, 4.5, 6) + gear(17, 17, 3.2, 6)
D["lock"] = lock(filled=False)
D["lokF"] = lock()
D["unlo"] = lock(open_=True)
D["link"] = frame(2, 8, 12, 8, 2, 4) + frame(10, 8, 12, 8, 2, 4)
D["lnk2"] = frame(2, 8, 11, 8, 2, 4) + frame(11, 8, 11, 8, 2, 4) + rect(8, 11, 8, 2)
D["plug"] = rrect(6, 7, 12, 8, 2) + rect(8, 2, 2, 5) + rect(14, 2, 2, 5) + rect(11, 15, 2, 7)
D["plu2"] = frame(6, 7, 12, 8, 1.8, 2) + rect(8, 2, 2, 5) + rect(14, 2, 2, 5) + rect(11, 15, 2, 7)
D["mini"] = rect(4, 17, 16, 2.6)
D["maxi"] = frame(3, 3, 18, 18, 2.2) + rect(3, 3, 18, 4.5)
D["wait"] = tri([(5, 2), (19, 2), (12, 12)]) + tri([(5, 22), (19, 22), (12, 12)]) + rect(4, 1, 16, 1.8) + rect(4, 21.2, 16, 1.8)
D["hist"] = arc(13, 12, 8, 160, 500, 2, caps=False) + arrow_head(5, 11, 100, 4.5) + polyline([(13, 7), (13, 12), (16.5, 14.5)], 1.8)
D["XHis"] = arc(12, 12, 8, 160, 500, 2, caps=False) + arrow_head(4, 11, 100, 4.5) + line(9, 9, 15, 15, 1.8) + line(15, 9, 9, 15, 1.8)
D["dice"] = path(rrect_d(3, 3, 18, 18, 3) + " " + " ".join(circle_d(x, y, 1.7, False) for x, y in ((8, 8), (16, 8), (12, 12), (8, 16), (16, 16))), evenodd=True)
D["canv"] = frame(4, 2, 16, 13, 1.8) + line(8, 15, 5, 22, 1.8) + line(16, 15, 19, 22, 1.8)
D["chrt"] = bars([8, 14, 6, 17], 3.2, 1.6) + rect(2, 21, 20, 1.4)
D["grap"] = polyline([(3, 3), (3, 21), (21, 21)], 1.8) + polyline([(6, 16), (10, 11), (14, 14), (20, 6)], 2)
D["insp"] = rect(3, 6, 18, 1.6) + rect(3, 12, 18, 1.6) + rect(3, 18, 18, 1.6) + rrect(6, 4, 3, 6, 1) + rrect(14, 10, 3, 6, 1) + rrect(9, 16, 3, 6, 1)
D["ecan"] = ring(12, 12, 9.5, 2.2) + line(5.5, 18.5, 18.5, 5.5, 2.2)
D["mend"] = path(poly_d([(3, 15), (15, 3), (21, 9), (9, 21)]) + " " + circle_d(11, 11, 1.1, False) + " " + circle_d(13, 13, 1.1, False), evenodd=True)
D["artb"] = frame(5, 5, 14, 14, 1.6) + line(8, 1, 8, 23, 1.2) + line(16, 1, 16, 23, 1.2) + line(1, 8, 23, 8, 1.2) + line(1, 16, 23, 16, 1.2)
D["ghst"] = path("M5 21 V10 A7 7 0 0 1 19 10 V21 L16.5 19 L14 21 L12 19 L10 21 L7.5 19 Z " + circle_d(9.5, 10, 1.5, False) + " " + circle_d(14.5, 10, 1.5, False), evenodd=True)
D["ghso"] = polyline([(5, 21), (5, 10)], 1.8) + arc(12, 10, 7, 180, 360, 1.8, caps=False) + polyline([(19, 10), (19, 21), (16.5, 19), (14, 21), (12, 19), (10, 21), (7.5, 19), (5, 21)], 1.8) + disc(9.5, 10, 1.3) + disc(14.5, 10, 1.3)
D["ear!"] = arc(12, 9, 6, 150, 390, 2.2) + polyline([(17.2, 12), (13, 17), (13, 19), (10, 21)], 2.2) + arc(12, 9, 2.5, 180, 330, 1.6)
D["DAWM"] = frame(2, 3, 20, 18, 1.6, 2) + rect(5, 7, 8, 2) + rect(9, 11, 9, 2) + rect(6, 15, 6, 2)
D["send"] = tri([(2, 11), (22, 2), (14, 22), (11, 13)])
D["chat"] = bubble()
D["cht?"] = path(rrect_d(2, 3, 20, 14, 4), opacity=0.45) + tri([(6, 16), (12, 16), (6, 21)]) + text("?", 12, 10, 8, 1.8)
D["cht."] = path(rrect_d(2, 3, 20, 14, 4) + " " + circle_d(7, 10, 1.6, False) + " " + circle_d(12, 10, 1.6, False) + " " + circle_d(17, 10, 1.6, False), evenodd=True) + tri([(6, 16), (12, 16), (6, 21)])
D["foru"] = rrect(2, 2, 14, 10, 3) + tri([(5, 11), (9, 11), (5, 15)]) + frame(8, 9, 14, 10, 1.6, 3) + tri([(19, 18), (15, 18), (19, 22)])
D["peop"] = disc(8, 7, 3.5) + path("M2 20 A6 6 0 0 1 14 20 Z") + disc(16.5, 8, 3) + path("M12 19 A5 5 0 0 1 22 19 Z", opacity=0.6)
D["shop"] = polyline([(2, 4), (5, 4), (8, 16), (19, 16), (21, 8), (6.5, 8)], 1.8) + disc(9, 20, 1.8) + disc(18, 20, 1.8)
D["Appl"] = path("M12 7 C16 4 21 7 20 13 C19 19 15 22 12 20 C9 22 5 19 4 13 C3 7 8 4 12 7 Z") + path("M12 7 C12 4 14 2 16 2 C16 4 14 6 12 7 Z")
D["sped"] = arc(12, 15, 9, 180, 360, 2.2, caps=False) + line(12, 15, 17, 8, 2) + disc(12, 15, 2.2)
D["AliH"] = rect(11, 2, 2, 20) + rrect(4, 5, 16, 5, 1) + rrect(7, 14, 10, 5, 1)
D["AlVR"] = rect(19, 2, 2, 20) + rrect(6, 5, 12, 5, 1) + rrect(10, 14, 8, 5, 1)
D["AliV"] = rect(2, 11, 20, 2) + rrect(5, 4, 5, 16, 1) + rrect(14, 7, 5, 10, 1)
D["live"] = disc(12, 12, 2.5) + arc(12, 12, 6, -40, 40, 1.8) + arc(12, 12, 6, 140, 220, 1.8) + arc(12, 12, 10, -40, 40, 1.8) + arc(12, 12, 10, 140, 220, 1.8)
D["phi_"] = ring(12, 12, 6.5, 2) + line(12, 2, 12, 22, 2)

# Mirroring: a shape and its reflection across a dashed axis.
AXIS_V = "".join(rect(11.2, y, 1.6, 2.4) for y in (2, 6.5, 11, 15.5, 20))
AXIS_H = "".join(rect(x, 11.2, 2.4, 1.6) for x in (2, 6.5, 11, 15.5, 20))
D["mirH"] = AXIS_V + tri([(9, 5), (9, 19), (2, 19)]) + tri([(15, 5), (15, 19), (22, 19)])
D["mirV"] = AXIS_H + tri([(5, 9), (19, 9), (19, 2)]) + tri([(5, 15), (19, 15), (19, 22)])
D["mrHB"] = AXIS_V + rect(3, 4, 3, 16) + rect(6.5, 9, 3, 11) + rect(14.5, 9, 3, 11) + rect(18, 4, 3, 16)
D["mrVB"] = AXIS_H + rect(4, 3, 16, 3) + rect(9, 6.5, 11, 3) + rect(9, 14.5, 11, 3) + rect(4, 18, 16, 3)

# Operators
for code, sign in (("op_*", None), ("op_+", "+"), ("op_-", "-"), ("op_x", "x"), ("op_0", "0")):
    body = ring(12, 12, 10, 2)
    if sign == "+":
        body += path(cross_polygon(12, 12, 10, 2.2))
    elif sign == "-":
        body += rect(7, 10.9, 10, 2.2)
    elif sign == "x":
        body += line(8.5, 8.5, 15.5, 15.5, 2.2) + line(15.5, 8.5, 8.5, 15.5, 2.2)
    elif sign == "0":
        body += text("0", 12, 12, 9, 2)
    else:
        body += "".join(line(12, 12, 12 + 5 * math.cos(math.radians(a)), 12 + 5 * math.sin(math.radians(a)), 1.8) for a in (-90, -30, 30, 90, 150, 210))
    D[code] = body

# Letters and digits in boxes
for ch in "0123456789ABCDEFGH":
    D["fil" + ch] = letter_box(ch, True)
    D["out" + ch] = letter_box(ch, False)
for ch in "ABCDE":
    D[ch + "box"] = letter_box(ch, True)
    D[ch + "out"] = letter_box(ch, False)


def kind_of(code):
    if code in KIND0:
        return 0
    if code in KIND4:
        return 4
    return 3


def template(code, body):
    kind = kind_of(code)
    if kind == 0:
        head = 'fill="#%02X%02X%02X" height="%d" width="%d"'
    elif kind == 4:
        head = 'width="%d" height="%d" fill="#%02X%02X%02X" stroke="#%02X%02X%02X" stroke-width="0"'
    else:
        head = 'width="%d" height="%d" fill="#%02X%02X%02X"'
    body = body.replace("%", "%%")
    return '<svg xmlns="http://www.w3.org/2000/svg" %s viewBox="0 0 24 24">%s</svg>\n' % (head, body)


def file_name(code):
    hexcode = "".join("%02X" % ord(c) for c in code)
    readable = "".join(c if c.isalnum() else "_" for c in code)
    return "%s_%s.svg" % (hexcode, readable)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for old in os.listdir(folder):
        if old.endswith(".svg"):
            os.remove(os.path.join(folder, old))
    for code, body in sorted(D.items()):
        assert len(code) == 4, code
        with open(os.path.join(folder, file_name(code)), "w") as out:
            out.write(template(code, body))
    print("%d icon templates" % len(D))


if __name__ == "__main__":
    main()
