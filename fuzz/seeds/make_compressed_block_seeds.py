#!/usr/bin/env python3
"""Writes seed blocks for compressed_block_fuzz into compressed_block_fuzz/, from the compressed block
layout: marker (a four-character code, little-endian), raw length, packed length, zlib stream. The masked
'enc0' block XORs the first 8 stream bytes with the mask that framework/PBuffer.cpp uses. Run it again after
changing it; the output is checked in."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "compressed_block_fuzz")
MASK = bytes([0x5A, 0xC3, 0x1E, 0x97, 0x6B, 0xD4, 0x28, 0xF1])


def code(text):
    return struct.unpack(">I", text.encode())[0]


def block(marker, raw, level=6, masked=False):
    stream = bytearray(zlib.compress(raw, level))
    if masked:
        for i in range(min(8, len(stream))):
            stream[i] ^= MASK[i]
    header = struct.pack("<iii", marker, len(raw), len(stream))
    return header + bytes(stream)


def main():
    os.makedirs(OUT, exist_ok=True)
    text = b"font_size_delta theme ui_font chord names " * 8
    seeds = {
        "sett_text": block(code("Sett"), text),
        "sng5_binary": block(code("Sng5"), bytes(range(256)) * 2, level=9),
        "empty": block(code("Sett"), b""),
        "enc0_masked": block(code("enc0"), text, masked=True),
        "no_marker": block(0, text)[4:],
        "two_blocks": block(code("VQCD"), b"first") + block(code("VQCD"), b"second"),
        "stored": block(code("Sett"), b"incompressible?", level=0),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
