#!/usr/bin/python3
"""Seeds of composition_fuzz and the song view's targets (composition_view_fuzz, composition_view_draw_fuzz,
composition_note_editing_fuzz): song bodies written from the body's field table around a default song's "sngi"
and "ctrl" chunks and the "frag" seeds of fragment_chunk_fuzz: a current-layout body with every optional
section, the same under the one-byte mask, and a version 1 body in the legacy layout."""
import os
import struct

from make_fragment_chunk_seeds import COMPOSITION, frag

MASK = 0xA7
SNGI = bytes.fromhex("69676e730100000000000000000400000004040001000000000100000000000000000000000000f042000400000000004842000000000100000002efcdabc3de98197eda01c006026919000000006c616373010001000000000000010000000000000000000000")
CTRL = bytes.fromhex("6c72746303476c6f62616c2050687261736520456e76656c6f706500000000000000000000000000000000000021000000992c409244b22de752d5cc084fb5973a0000010000000074635f70030000000000000000000000000000000000000000000000000000000000803f000000000000803f640000000000000000000000000000000000000000007672634d01000000fd1201000000803f640000000100000000000000000090420000803f0000000000000000000000")


def text(value):
    return value.encode() + b"\0"


def head(version, name="Seed"):
    return b"04QV" + struct.pack("<i", version) + text(name) + text("Composer") + struct.pack("<6i", 2026, 12, 17, 9, 0, 0)


def display(next_phrase=5, lane=160):
    return struct.pack("<10i", 2, 2, 2, 1, 139, 0, 0, 0, next_phrase, lane)


TREE = frag("Composition", length=1024, children=[frag("Part 1", "Composition", length=1024, children=[
    frag("Line 1", "Part 1", length=1024, children=[frag("A", "Line 1", length=1024)])])])

SECTIONS = (struct.pack("<H", 0x7E) + bytes([2, 1]) + bytes([0]) + struct.pack("<i", 2) + b"ab"
            + struct.pack("<ii", 256, 256) + bytes([1, 0]) + bytes([60, 0, 0]) + struct.pack("<i", 0)
            + struct.pack("<i", 1))

CURRENT = (head(2) + struct.pack("<iQ", 3, 0x1122334455667788) + display() + struct.pack("<I", 0x80)
           + struct.pack("<i", 0) + SNGI + bytes([1]) + struct.pack("<i", 0) + TREE + struct.pack("<i", 0)
           + CTRL + struct.pack("<i", 0) + SECTIONS)

LEGACY = (head(1) + struct.pack("<i", 3) + display() + struct.pack("<I", 0x0B)
          + struct.pack("<7i", 0, 4096, 0, 0, 0, 0, 512) + struct.pack("<7f", 8.0, 0, 0, 0, 0, 100, 100)
          + struct.pack("<i", 90) + text("") + SNGI + bytes([5]) + b"".join(text(t) for t in "abcdefghijkl")
          + struct.pack("<6i", 0, 1, 2, 3, 9, 9) + text("m") + text("n") + struct.pack("<i", 9)
          + COMPOSITION + struct.pack("<i", 0) + CTRL)

SEEDS = {
    "current": CURRENT,
    "masked": bytes(b ^ MASK for b in CURRENT),
    "legacy_v1": LEGACY,
}

if __name__ == "__main__":
    for target in ("composition_fuzz", "composition_view_fuzz", "composition_view_draw_fuzz",
                   "composition_note_editing_fuzz"):
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), target)
        os.makedirs(folder, exist_ok=True)
        for name, data in SEEDS.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
