#!/usr/bin/python3
"""Seeds of png_file_fuzz: tiny PNGs of the four colour types the reader takes (grey, grey with alpha, RGB,
RGBA; each row with another filter), one split over two IDAT chunks, and one palette image it refuses."""
import os
import struct
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour, channels, rows, split=False):
    raw = b"".join(bytes([row % 5]) + bytes((row * 37 + i * 11) & 0xFF for i in range(width * channels))
                   for row in range(rows))
    packed = zlib.compress(raw)
    header = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0))
    if split:
        data = chunk(b"IDAT", packed[:5]) + chunk(b"IDAT", packed[5:])
    else:
        data = chunk(b"IDAT", packed)
    return b"\x89PNG\r\n\x1a\n" + header + chunk(b"tEXt", b"k\0v") + data + chunk(b"IEND", b"")


SEEDS = {
    "grey": png(3, 5, 0, 1, 5),
    "grey_alpha": png(2, 5, 4, 2, 5),
    "rgb": png(4, 5, 2, 3, 5),
    "rgba_split": png(2, 5, 6, 4, 5, split=True),
    "palette": png(2, 2, 3, 1, 2),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "png_file_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
