#!/usr/bin/python3
"""Seeds of markov_state_fuzz: "MARK" chunks written from the field list (tag, version byte, options,
structure, source block, notes with their ornaments, root pitch and scale intervals), and plain structure
formulas."""
import os
import struct


def note(step, chroma, velocity, length, ioi, pitch):
    return struct.pack("<iBBiii", step, chroma & 0xFF, velocity & 0xFF, length, ioi, pitch)


def chunk(version, notes, structure=b"", intervals=(0, 2, 4, 5, 7, 9, 11), source=True):
    body = b"KRAM" + bytes([version]) + struct.pack("<i", 4) + bytes([2, 1, 0]) + struct.pack("<f", 0.8)
    body += struct.pack("<iii", 32, 24, 84) + bytes([1, 30, 5]) + struct.pack("<ffff", 0.25, 0.5, 0.75, 0.5)
    if version >= 2:
        body += struct.pack("<hh", 12, 0)
    body += bytes([1]) + structure + b"\0"
    if source:
        body += bytes([1]) + struct.pack("<iQQ", -1, 0x12345678ABCDEF01, 0xBABEFACE12345678)
        body += b"tune.mid\0" + struct.pack("<ii", 1, 0)
    else:
        body += bytes([0])
    body += struct.pack("<i", len(notes))
    for main, ornaments in notes:
        body += main + struct.pack("<iii", 20 if ornaments else 0, 0, len(ornaments)) + b"".join(ornaments)
    body += struct.pack("<hi", 48, len(intervals)) + b"".join(struct.pack("<h", i) for i in intervals)
    return body


RUN = [(note(7 + i, 0, 90, 256, 256, 60), []) for i in range(8)]
GRACE = [(note(9, 0, 100, 236, 256, 64), [note(-3, 1, -10, 10, 0, 61)]), (note(8, 0, 90, 256, 256, 62), [])]

SEEDS = {
    "scale_run": chunk(2, RUN),
    "structure": chunk(2, RUN, b"A:4/4 B:2 A:4/4"),
    "grace": chunk(2, GRACE + RUN),
    "version1": chunk(1, RUN, source=False),
    "formula": b"A:2 B:4 A:2 C:4",
    "formula_dots": b"A:4/4...",
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "markov_state_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
