#!/usr/bin/python3
"""Seeds of fragment_chunk_fuzz: "frag" chunks written from the field table: a composition with a part in 3/4,
and a line that holds both master tracks' chord slots."""
import os
import struct


def text(value):
    return value.encode() + b"\0"


def signature(numerator, denominator):
    return bytes([numerator & 0xFF, denominator, 0, 1])


def frag(name, parent="", tempo=0.0, sig=(0, 0), length=0, naming=-1, leading=-1, colour=0, flags=0, rules="",
         children=(), secondary_tempo=-1.0, secondary_sig=(4, 4), secondary=()):
    body = b"garf" + bytes([1]) + text(name) + text(parent) + struct.pack("<f", tempo) + signature(*sig)
    body += struct.pack("<iiiII", length, naming, leading, colour, flags) + text(rules)
    body += b"\0\0"  # no scale, no chord
    body += struct.pack("<i", len(children)) + b"".join(children)
    body += struct.pack("<Hf", 1, secondary_tempo) + signature(*secondary_sig) + b"\0"
    return body + struct.pack("<i", len(secondary)) + b"".join(secondary)


COMPOSITION = frag("Composition", tempo=-2.0, sig=(0, 255), length=4096, naming=1, leading=0, flags=4,
                   children=[frag("Part 1", "Composition", 90.0, (3, 4), 3072, colour=0xFF112233, flags=3,
                                  rules="Jazz")])

LINE = frag("Line 1", "Part 1", length=2048, colour=0xFF808080,
            children=[frag("A", "Line 1", length=1024, flags=1), frag("B", "Line 1", length=1024)],
            secondary_tempo=133.0, secondary=[frag("A", "Line 1", length=2048)])

SEEDS = {
    "composition": COMPOSITION,
    "line_with_secondary": LINE,
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fragment_chunk_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
