#!/usr/bin/python3
"""Compares two float WAV renders of the same song window by window: the RMS level of each 20-second window
of each file in dBFS and their difference, and the largest sample difference. Where threads or the order of
sums change, the samples differ within rounding; what a listener could hear is the level per window.

    bench/wav-window-rms.py before.wav after.wav [--window SECONDS] [--tolerance DB]

Exits 1 when a window's levels differ by more than the tolerance (0.01 dB)."""
import argparse
import struct
import sys

import numpy


def read_float_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    at = 12
    rate = channels = None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if chunk == b"fmt ":
            kind, channels, rate = struct.unpack("<HHI", body[0:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if kind not in (3, 0xFFFE) or bits != 32:
                sys.exit(f"{path}: not 32-bit float samples")
        elif chunk == b"data":
            samples = numpy.frombuffer(body, dtype="<f4")
            return rate, samples.reshape(-1, channels)
        at += 8 + size + (size & 1)
    sys.exit(f"{path}: no sample data")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--window", type=float, default=20.0)
    parser.add_argument("--tolerance", type=float, default=0.01)
    args = parser.parse_args()
    rate_a, a = read_float_wav(args.before)
    rate_b, b = read_float_wav(args.after)
    if rate_a != rate_b or a.shape != b.shape:
        sys.exit(f"the files differ in rate or length: {rate_a} Hz {a.shape} against {rate_b} Hz {b.shape}")
    step = int(args.window * rate_a)
    worst = 0.0
    print(f"{'window':>8} {'before dBFS':>12} {'after dBFS':>12} {'difference dB':>14}")
    for start in range(0, len(a), step):
        wa = a[start:start + step].astype(numpy.float64)
        wb = b[start:start + step].astype(numpy.float64)
        ra, rb = numpy.sqrt(numpy.mean(wa * wa)), numpy.sqrt(numpy.mean(wb * wb))
        if ra == 0.0 and rb == 0.0:
            continue
        la, lb = 20 * numpy.log10(max(ra, 1e-30)), 20 * numpy.log10(max(rb, 1e-30))
        worst = max(worst, abs(lb - la))
        print(f"{start / rate_a:7.0f}s {la:12.4f} {lb:12.4f} {lb - la:+14.5f}")
    largest = float(numpy.max(numpy.abs(a.astype(numpy.float64) - b)))
    print(f"largest window difference {worst:.5f} dB, largest sample difference {largest:.3g}")
    return 0 if worst <= args.tolerance else 1


if __name__ == "__main__":
    sys.exit(main())
