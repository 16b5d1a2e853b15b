#!/usr/bin/python3
"""Seeds of rhythm_lab_model_fuzz: "SupR" chunks from the layout (tag, version byte, length, note count,
expectedness, random state, layer count, operator and level mode per join, three layers, three preset
names, three custom patterns), with the "nlst" lists of phrase_note_list_fuzz."""
import os
import struct

from make_phrase_note_list_seeds import header, tagged

EMPTY = header(0, 0) + struct.pack("<H", 0)


def hits(length, starts):
    return header(length, len(starts)) + b"".join(tagged(s, 64, 60) for s in starts) + struct.pack("<H", 0)


def model(length, count, layers, presets, patterns, joins=((1, 0), (2, 1))):
    body = (b"RpuS" + bytes([1]) + struct.pack("<iif", length, count, 0.5) + struct.pack("<QQ", 7, 11)
            + bytes([3]) + b"".join(bytes(j) for j in joins))
    body += b"".join(layers) + b"".join(p.encode() + b"\0" for p in presets) + b"".join(patterns)
    return body


SEEDS = {
    "presets": model(1024, 0, [hits(1024, [0, 256, 512, 768]), hits(1024, [0, 512]), EMPTY],
                     ["1/4", "1/4 and 1/8", ""], [EMPTY] * 3),
    "custom": model(2048, 5, [hits(2048, [0, 128, 640]), EMPTY, hits(2048, [1000])], ["", "", "1/4"],
                    [hits(512, [0, 192]), EMPTY, EMPTY], joins=((3, 2), (0, 3))),
    "unknown_preset": model(512, 1, [EMPTY] * 3, ["No Such Preset", "", ""], [EMPTY] * 3),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rhythm_lab_model_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
