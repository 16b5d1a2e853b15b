#!/usr/bin/python3
"""Seeds of recast_timing_preset_fuzz: "Tmng" chunks as the timing editor saves them (tag, 16-bit version 1,
the signature word numerator, denominator, 0, 1, then numerator + 1 positions), and a few it never makes."""
import os
import struct


def timing(numerator, denominator, positions, version=1, marker=1):
    return (b"gnmT" + struct.pack("<H", version) + bytes([numerator & 0xFF, denominator, 0, marker]) +
            b"".join(struct.pack("<i", p) for p in positions))


SEEDS = {
    "straight_4_4": timing(4, 4, [0, 256, 512, 768, 1024]),
    "late_two": timing(4, 4, [0, 256, 576, 768, 1024]),
    "swung_3_8": timing(3, 8, [0, 150, 256, 384]),
    "one_beat": timing(1, 4, [0, 256]),
    "sixteen": timing(16, 16, [i * 64 for i in range(17)]),
    "crossed": timing(4, 4, [0, 900, 512, 768, 1024]),
    "short": timing(4, 4, [0, 256]),
    "wide_20": timing(20, 4, [i * 256 for i in range(21)]),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recast_timing_preset_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
