#!/usr/bin/env python3
"""Writes the reference PNG files of PngFileTest, straight from the PNG format description (chunks, CRC-32,
zlib stream, the five row filters), without any image library. Run it from this folder after changing it."""
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(rows, bpp, filters):
    out = b""
    previous = bytes(len(rows[0]))
    for row, kind in zip(rows, filters):
        line = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
            line.append((x - predictor) & 0xFF)
        out += bytes([kind]) + bytes(line)
        previous = row
    return out


def png(width, height, colour_type, rows, filters, split=False, extra=b""):
    bpp = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
    packed = zlib.compress(filtered(rows, bpp, filters), 9)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    parts = [packed[: len(packed) // 2], packed[len(packed) // 2 :]] if split else [packed]
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra
    for part in parts:
        data += chunk(b"IDAT", part)
    return data + chunk(b"IEND", b"")


# RGBA, 3 x 5, one row per filter type, the image data split over two IDAT chunks, an ancillary chunk before.
def rgba(x, y):
    return [(10 * x + 50 * y) & 0xFF, (200 - 20 * x - 7 * y) & 0xFF, (x * y * 37) & 0xFF, (255 - 30 * y) & 0xFF]


rows = [bytes(sum((rgba(x, y) for x in range(3)), [])) for y in range(5)]
with open("rgba_filters.png", "wb") as f:
    f.write(png(3, 5, 6, rows, [0, 1, 2, 3, 4], split=True, extra=chunk(b"tEXt", b"Comment\x00reference")))

# RGB and grey with alpha, 2 x 2, with the Sub and Paeth filters.
with open("rgb.png", "wb") as f:
    f.write(png(2, 2, 2, [bytes([255, 0, 0, 0, 255, 0]), bytes([0, 0, 255, 9, 8, 7])], [1, 4]))
with open("grey_alpha.png", "wb") as f:
    f.write(png(2, 2, 4, [bytes([17, 255, 34, 128]), bytes([51, 0, 68, 1])], [2, 3]))
