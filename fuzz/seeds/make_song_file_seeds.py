#!/usr/bin/python3
"""Seeds of song_file_fuzz: whole composition files around the song bodies of composition_fuzz: the
compressed "Sng5" file the program writes, a plain and a masked body, and an older-generation file. The first
byte of an input is the target's own: bit 0 asks it to pack the rest into the compressed block itself."""
import os
import struct
import zlib

from make_composition_seeds import SEEDS as BODIES

PLAIN, PACK_HERE = b"\x00", b"\x01"


def compressed(body):
    stream = zlib.compress(body)
    return b"5gnS" + struct.pack("<ii", len(body), len(stream)) + stream


SEEDS = {
    "compressed": PLAIN + compressed(BODIES["current"]),
    "packed_by_target": PACK_HERE + BODIES["current"],
    "plain": PLAIN + BODIES["current"],
    "masked": PLAIN + BODIES["masked"],
    "legacy_packed_by_target": PACK_HERE + BODIES["legacy_v1"],
    "older_generation": PLAIN + b"04QVVelQ" + bytes(8),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "song_file_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
