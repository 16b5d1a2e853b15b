#!/usr/bin/python3
"""Compares two composition files the save benchmark kept (VQ_COMPOSITION_BENCH_KEEP=path), byte for byte
after unpacking, leaving out what differs between any two saves: the date of writing, the song's id and the
trailer's per-song key. Exit status 0 when the rest is identical.

    bench/composition-bytes-compare.py before.vqCOMP after.vqCOMP
"""
import struct
import sys
import zlib


def body(path):
    data = open(path, "rb").read()
    _marker, raw, packed = struct.unpack_from("<4sii", data, 0)
    unpacked = zlib.decompress(data[12:12 + packed])
    if len(unpacked) != raw or 12 + packed != len(data):
        raise SystemExit(f"{path}: not one packed block")
    return unpacked


def varying(data):
    # After the tag and the version come the name and the composer (each ended by a zero), the date (six
    # int32), the next track id (int32) and the song id (uint64).
    at = 8
    for _ in range(2):
        at = data.index(b"\0", at) + 1
    return [(at, at + 24), (at + 28, at + 36)]


def main():
    before, after = body(sys.argv[1]), body(sys.argv[2])
    print(f"unpacked bodies: {len(before)} and {len(after)} bytes")
    if len(before) != len(after):
        raise SystemExit("the bodies differ in length")
    spans = varying(before)
    differing = [i for i in range(len(before)) if before[i] != after[i]]
    outside = [i for i in differing if not any(a <= i < b for a, b in spans)]
    # The trailer's key: one run of at most 16 bytes near the end.
    tail = [i for i in outside if i >= len(before) - 512]
    rest = [i for i in outside if i < len(before) - 512]
    if rest or (tail and tail[-1] - tail[0] >= 16):
        raise SystemExit(f"{len(rest) + len(tail)} bytes differ outside the varying fields, first at {outside[0]}")
    print(f"{len(differing)} bytes differ, all in the date, the song id and the trailer's key: identical")


if __name__ == "__main__":
    main()
