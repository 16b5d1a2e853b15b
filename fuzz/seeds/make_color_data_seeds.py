#!/usr/bin/env python3
"""Writes seed blocks for color_data_fuzz into color_data_fuzz/, from the colour data block layout: the magic
word "V4cs" and (entry id, value) pairs, or the older 12-byte records {id, unused, value}; all little-endian
32-bit words. Run it again after changing it; the output is checked in."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "color_data_fuzz")
MAGIC = 0x73633456


def words(*values):
    return struct.pack("<%dI" % len(values), *values)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "magic_only": words(MAGIC),
        "colours_links_numbers": words(MAGIC, 0xF00000, 0xFF2F2F2F, 0xF70000, 0xF1024E, 0xB3FFFF, 4,
                                       0x360000, 0xF10382),
        "new_entries": words(MAGIC, 0x120000, 0xFF000000, 0x57FFFF, 3, 0x010000, 0xFF2A2A2A),
        "end_marker": words(MAGIC, 0xF00000, 0xFF010203, 0x00001234, 0, 0xF10000, 0xFF000000),
        "link_cycle": words(MAGIC, 0xF00000, 0xF60000, 0x120000, 0x130100, 0x130000, 0x120200),
        "truncated_tail": words(MAGIC, 0xF00000, 0xFF010203, 0xF10000) + b"\x01\x02",
        "old_layout": words(0xF00000, 0, 0xFF0A0B0C, 0xE50000, 0x11111111, 0xF1014E),
        "old_layout_short": words(0xF00000, 0, 0xFF0A0B0C) + b"\x00\x00\xE5",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
