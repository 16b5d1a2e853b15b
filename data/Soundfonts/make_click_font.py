#!/usr/bin/env python3
"""Writes VQClick.sf2, the metronome's default sound font: one preset "Click" (bank 0, program 0) over every
key, one short mono sample of our own making. The click is two damped partials and a touch of noise at the
attack; the key played moves its pitch, so strong and weak beats sound apart. Only the standard library is
used, and the bytes depend on nothing but this file: the same file comes out of every build.

Usage: make_click_font.py OUTPUT.sf2
"""
import math
import struct
import sys

RATE = 44100
ROOT_KEY = 84  # the note that plays the sample as written
LENGTH = int(RATE * 0.09)


def click_samples():
    samples = []
    noise = 0x2F6E2B1
    for i in range(LENGTH):
        t = i / RATE
        # A linear congruential generator keeps the noise the same from build to build.
        noise = (noise * 1103515245 + 12345) & 0x7FFFFFFF
        white = noise / 0x3FFFFFFF - 1.0
        body = 0.62 * math.sin(2 * math.pi * 1046.5 * t) * math.exp(-t / 0.012)
        body += 0.28 * math.sin(2 * math.pi * 2793.0 * t) * math.exp(-t / 0.006)
        body += 0.25 * white * math.exp(-t / 0.0015)
        attack = min(1.0, i / 12.0)  # a few samples of fade-in: no step at the start
        fade = min(1.0, (LENGTH - i) / 200.0)  # and none at the end
        value = max(-1.0, min(1.0, body * attack * fade))
        samples.append(int(round(value * 30000)))
    return samples


def chunk(tag, data):
    padded = data + (b"\0" if len(data) % 2 else b"")
    return tag + struct.pack("<I", len(data)) + padded


def list_chunk(kind, *chunks):
    body = kind + b"".join(chunks)
    return b"LIST" + struct.pack("<I", len(body)) + body


def name(text, size=20):
    raw = text.encode("ascii")[: size - 1]
    return raw + b"\0" * (size - len(raw))


def zstr(text):
    raw = text.encode("ascii") + b"\0"
    return raw + (b"\0" if len(raw) % 2 else b"")


def build():
    samples = click_samples()
    # Every sample is followed by at least 46 zero points.
    smpl = struct.pack("<%dh" % len(samples), *samples) + b"\0" * (46 * 2)

    info = list_chunk(
        b"INFO",
        chunk(b"ifil", struct.pack("<HH", 2, 1)),
        chunk(b"isng", zstr("EMU8000")),
        chunk(b"INAM", zstr("Velquor Click")),
        chunk(b"ICMT", zstr("The Velquor metronome click, written by make_click_font.py")),
    )
    sdta = list_chunk(b"sdta", chunk(b"smpl", smpl))

    # SoundFont 2 generator numbers this font uses.
    KEY_RANGE, INSTRUMENT, SAMPLE_ID, SAMPLE_MODES, RELEASE_VOL_ENV = 43, 41, 53, 54, 38
    phdr = struct.pack("<20sHHHIII", name("Click"), 0, 0, 0, 0, 0, 0)
    phdr += struct.pack("<20sHHHIII", name("EOP"), 0, 0, 1, 0, 0, 0)
    pbag = struct.pack("<HH", 0, 0) + struct.pack("<HH", 1, 0)
    pmod = b"\0" * 10
    pgen = struct.pack("<HH", INSTRUMENT, 0) + struct.pack("<HH", 0, 0)
    inst = struct.pack("<20sH", name("Click"), 0) + struct.pack("<20sH", name("EOI"), 1)
    igens = [
        struct.pack("<HBB", KEY_RANGE, 0, 127),  # the key range goes first
        struct.pack("<HH", SAMPLE_MODES, 0),  # played once, no loop
        struct.pack("<Hh", RELEASE_VOL_ENV, -7973),  # about 10 ms: a held key does not cut it short
        struct.pack("<HH", SAMPLE_ID, 0),  # and the sample last
    ]
    ibag = struct.pack("<HH", 0, 0) + struct.pack("<HH", len(igens), 0)
    imod = b"\0" * 10
    igen = b"".join(igens) + struct.pack("<HH", 0, 0)
    end = len(samples)
    shdr = struct.pack("<20sIIIIIBbHH", name("Click"), 0, end, 8, end - 8, RATE, ROOT_KEY, 0, 0, 1)
    shdr += struct.pack("<20sIIIIIBbHH", name("EOS"), 0, 0, 0, 0, 0, 0, 0, 0, 0)
    pdta = list_chunk(
        b"pdta",
        chunk(b"phdr", phdr),
        chunk(b"pbag", pbag),
        chunk(b"pmod", pmod),
        chunk(b"pgen", pgen),
        chunk(b"inst", inst),
        chunk(b"ibag", ibag),
        chunk(b"imod", imod),
        chunk(b"igen", igen),
        chunk(b"shdr", shdr),
    )
    body = b"sfbk" + info + sdta + pdta
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    data = build()
    # Written beside and renamed: an interrupted build never leaves half a font in the bundle.
    temporary = argv[1] + ".part"
    with open(temporary, "wb") as out:
        out.write(data)
    import os

    os.replace(temporary, argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
