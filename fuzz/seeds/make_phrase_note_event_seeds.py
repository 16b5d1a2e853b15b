#!/usr/bin/python3
"""Seeds of phrase_note_event_fuzz: "PhNo" chunks written from the field table, with and without a curve list."""
import os
import struct

NOTE = (
    b"oNhP"
    + struct.pack("<i", 1)  # version
    + struct.pack("<iiii", 768, -5, 256, -1)  # start, start_offset, length, note_index
    + struct.pack("<I", 0x400201)  # flags
    + struct.pack("<i", -2)  # level
    + struct.pack("<f", 0.5)  # expr
    + struct.pack("<iiiii", 1, -3, 2, 64, -1000)  # oct, steps, semi, note_fixed, note_rendered
    + struct.pack("<iiiiii", 3, 4, 0x12345678, 0x3C7F8040, 0, -1)  # sets, articulations
)

CURVES = (
    b"sCCM" + struct.pack("<ii", 1, 1)  # version, one curve
    + b"vrcM" + struct.pack("<i", 1) + bytes([74, 0, 0, 0])  # controller, density, channel, flags
    + struct.pack("<fii", 0.5, 100, 1)  # value, stored setting, one point
    + struct.pack("<iff", 128, 1.0, 1.0) + bytes([0]) + struct.pack("<H", 0)
)

SEEDS = {
    "note": NOTE + struct.pack("<H", 0),
    "note_with_curve": NOTE + struct.pack("<H", 1) + CURVES,
    "cut_after_length": NOTE[:20],
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "phrase_note_event_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
