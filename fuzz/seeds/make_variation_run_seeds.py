#!/usr/bin/python3
"""Seeds of variation_run_fuzz: every built-in variation (by its place in the registration order) once on
each kind of note list, on a phrase and over a track range, with its parameters left to the target's hostile
values, and a few with values given in the input."""
import math
import os
import struct

VARIATION_COUNT = 46
SHAPES = ["empty", "one", "many", "overlapping", "zero", "noise"]


def seed(variation, shape, mode, length, values=(), tail=b"notes"):
    return (bytes([variation, shape, mode]) + struct.pack("<i", length)
            + b"".join(struct.pack("<f", v) for v in values) + tail)


SEEDS = {}
for v in range(VARIATION_COUNT):
    # The kinds of list cycle over the variations, so that every variation meets several of them.
    for k in range(3):
        shape = (v + 2 * k) % len(SHAPES)
        mode = [0x00, 0x03 | (v % 8) << 2, 0x41][k]
        SEEDS[f"v{v:02d}_{SHAPES[shape]}_{k}"] = seed(v, shape, mode, [1024, 4096, 300][k])
# Given values: huge, NaN, negative, and a phrase near the 32-bit end.
SEEDS["given_values_huge"] = seed(24, 5, 0x20, 2048, [1e30, 1e30, -1e30, 1e9, math.inf])
SEEDS["given_values_nan"] = seed(18, 3, 0x02, 777, [math.nan, math.nan, math.nan])
SEEDS["near_the_end"] = seed(35, 1, 0x81, 1 << 24, [1e6, -1e6])
SEEDS["negative_length"] = seed(21, 5, 0x01, -5000, [20.0])

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "variation_run_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
