#!/usr/bin/python3
"""Seeds of settings_file_fuzz: the settings messages of flat_message_fuzz as a settings file: a 'Sett'
block as the program writes it, the bare flat message of older files, and a block that does not inflate. The
first byte of an input is the target's own: bit 0 asks it to pack the rest into the 'Sett' block itself."""
import os
import struct
import zlib

from make_flat_message_seeds import block, sample

PLAIN, PACK_HERE = b"\x00", b"\x01"


def sett(raw, damage=False):
    stream = bytearray(zlib.compress(raw))
    if damage:
        stream[len(stream) // 2] ^= 0xFF
    return b"tteS" + struct.pack("<ii", len(raw), len(stream)) + bytes(stream)


SMALL = block("<", "Sett", [("LONG", "font_size_delta", struct.pack("<i", 2)), ("CSTR", "ui_font", b"Roboto\0")])

SEEDS = {
    "block": PLAIN + sett(sample("<")),
    "packed_by_target": PACK_HERE + sample("<"),
    "bare_flat_message": PLAIN + SMALL,
    "big_endian_packed_by_target": PACK_HERE + sample(">"),
    "damaged_block": PLAIN + sett(SMALL, damage=True),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "settings_file_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
