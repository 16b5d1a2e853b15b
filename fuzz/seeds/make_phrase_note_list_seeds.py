#!/usr/bin/python3
"""Seeds of phrase_note_list_fuzz: "nlst" chunks written from the layout: tagged events (one with a curve
list), the untagged 74-byte records of older files, and a chunk cut short."""
import os
import struct


def header(length, count):
    return b"tsln" + bytes([1]) + struct.pack("<ii", length, count)


def tagged(start, length, pitch, curves=b""):
    note = (
        b"oNhP"
        + struct.pack("<i", 1)  # version
        + struct.pack("<iiii", start, 0, length, pitch)  # start, start_offset, length, note_index
        + struct.pack("<I", 0x4010)  # flags
        + struct.pack("<i", -1)  # level
        + struct.pack("<f", 1.0)  # expr
        + struct.pack("<iiiii", 0, 0, 0, pitch, pitch)  # oct, steps, semi, note_fixed, note_rendered
        + struct.pack("<iiiiii", 0, 0, 0, -1, 0, -1)  # sets, articulations
    )
    return note + struct.pack("<H", 1 if curves else 0) + curves


CURVES = (
    b"sCCM" + struct.pack("<ii", 1, 1)  # version, one curve
    + b"vrcM" + struct.pack("<i", 1) + bytes([74, 0, 0, 0])  # controller, density, channel, flags
    + struct.pack("<fii", 0.5, 100, 1)  # value, stored setting, one point
    + struct.pack("<iff", 128, 1.0, 1.0) + bytes([0]) + struct.pack("<H", 0)
)


def legacy(start, length, pitch):
    fields = (start, -4, length, pitch, 0x4010, 90, 1, 2, 0x1234, -1, struct.unpack("<i", struct.pack("<f", 0.75))[0],
              pitch, pitch, 0, 0, -1, 1, -1)
    return struct.pack("<18i", *fields) + b"\0\0"


SEEDS = {
    "tagged": header(1024, 2) + tagged(0, 256, 60) + tagged(256, 256, 64, CURVES) + struct.pack("<H", 0),
    "legacy": header(2048, 2) + legacy(0, 512, 48) + legacy(512, 512, 55),
    "mixed_cut": (header(1024, 3) + tagged(128, 64, 67) + legacy(300, 20, 70))[:150],
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "phrase_note_list_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
