#!/usr/bin/python3
"""Seeds of controller_chunk_fuzz: "ctrl" chunks written from the field tables: a known variation with a
percussion row, and an older chunk of a name nobody registered."""
import os
import struct


def text(value):
    return value.encode() + b"\0"


def envelope(points=()):
    body = b"vrcM" + struct.pack("<i", 1) + bytes([253, 18, 1, 0]) + struct.pack("<fii", 1.0, 100, len(points))
    for tick, value in points:
        body += struct.pack("<iff", tick, value, 1.0) + bytes([0])
    return body + struct.pack("<H", 0)


def parameter(flags, value, kind, rhythm=None, selection=None, points=()):
    body = b"tc_p" + struct.pack("<iI", 3, flags) + struct.pack("<QQ", 0x0102030405060708, 0x1112131415161718)
    body += struct.pack("<ffff", 0.0, 1.0, 0.0, 1.0) + struct.pack("<ifffi", 100, value, 0.0, 0.0, kind)
    body += (b"\1" + text(rhythm)) if rhythm is not None else b"\0"
    body += (b"\1" + text(selection)) if selection is not None else b"\0"
    return body + envelope(points) + struct.pack("<H", 0)


def head(name, version=3):
    body = b"lrtc" + bytes([version]) + text(name) + struct.pack("<Ii", 0xC00, 4 if version == 1 else 1024)
    if version > 1:
        body += struct.pack("<iBiI", 0, 1, 0, 33) + struct.pack("<QQ", 0xA1A2A3A4A5A6A7A8, 0xB1B2B3B4B5B6B7B8)
    return body + b"\0\0"  # no note list, reserved


def row_generator():
    return (head("Simple Divisions") + struct.pack("<i", 1) + text("interval") + parameter(1, 2.0, 3)
            + b"\0\0\0\0" + struct.pack("<H", 0))


KNOWN = (
    head("Probabilistic Rhythm")
    + struct.pack("<i", 4)
    + text("amount") + parameter(1, 42.5, 0, points=[(0, 0.25), (256, 0.75)])
    + text("interval") + parameter(3, 0.0, 3)
    + text("pattern") + parameter(1, 0.0, 19, rhythm="x.x.")
    + text("lastnote") + parameter(1, 1.0, 32, selection="#1,#3")
    + b"\1" + struct.pack("<QQ", 5, 6) + struct.pack("<iiiii", 1, 2, 3, 4, -2) + struct.pack("<i", 0)  # block
    + b"\1" + b"GcrP" + struct.pack("<ii", 1, 1)  # one percussion row
    + struct.pack("<iiiii", 1, 0, 0, 36, 128) + struct.pack("<H", 0) + row_generator()
    + struct.pack("<H", 0)
    + b"\0\0" + struct.pack("<H", 0)  # no phrase, no melody, no companions
)

UNKNOWN_OLD = (
    head("Vanished Variation", 1)
    + struct.pack("<i", 1) + text("amount")
    + b"tc_p" + struct.pack("<iI", 1, 1) + bytes(32) + struct.pack("<ifff", 100, 3.0, 0.0, 0.0)
    + struct.pack("<i", 1) + struct.pack("<ifi", 64, 0.5, 0)  # one bare point
    + struct.pack("<H", 0)
    + b"\0\0\0\0" + struct.pack("<H", 0)
)

SEEDS = {
    "known_with_row": KNOWN,
    "unknown_version1": UNKNOWN_OLD,
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "controller_chunk_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
