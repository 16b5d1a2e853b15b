#!/usr/bin/python3
"""Seeds of midi_cc_curve_list_fuzz: "MCCs" chunks written from the field tables."""
import os
import struct


def curve(controller, density, channel, flags, value, setting, points):
    data = b"vrcM" + struct.pack("<i", 1) + bytes([controller, density, channel, flags])
    data += struct.pack("<fii", value, setting, len(points))
    for tick, v, tension, shape in points:
        data += struct.pack("<iff", tick, v, tension) + bytes([shape])
    return data + struct.pack("<H", 0)


VOLUME = curve(7, 5, 3, 2, 0.5, 100, [(0, 0.0, 2.0, 1), (256, 1.0, 1.0, 0)])
BEND = curve(128, 128, 1, 5, 0.25, -7, [])
VELOCITY = curve(129, 192, 1, 0, 1.0, 100, [(0, 0.5, 1.0, 0), (0, 0.7, 1.0, 0), (96, 0.2, 0.5, 6)])


def curve_list(curves):
    return b"sCCM" + struct.pack("<ii", 1, len(curves)) + b"".join(curves)


SEEDS = {
    "empty": curve_list([]),
    "three_curves": curve_list([VOLUME, BEND, VELOCITY]),
    "cut_inside_a_point": curve_list([VOLUME])[:40],
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "midi_cc_curve_list_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
