#!/usr/bin/python3
"""Seeds of melody_settings_fuzz: "Melo" chunks of versions 3 and 6 written from the field list (with one
motive: "NLst" version 2, "RhyO", "MelO"; and one section with a variation), and lone "MelO" and "RhyO"."""
import os
import struct


def melo_options(version=2):
    body = b"OleM" + struct.pack("<ifffii", version, 0.5, 0.2, 0.2, 4, 0)
    body += struct.pack("<QQ", 0x12345678969FEB24, 0xABCDEF90001DEC17) if version == 2 else struct.pack("<II", 1, 2)
    body += struct.pack("<iii", 7, 0, 5) + struct.pack("<iii", 0, 0, 0) + struct.pack("<i", 11)
    body += struct.pack("<11f", 1.0, 0.6, 0.2, *([0.0] * 8)) * 2
    body += struct.pack("<12f", 1.0, 0.5, 0.9, 0.5, 1.0, 0.6, 0.3, 0.5, 0.5, 0.5, 0.5, 0.0)
    return body


def rhythm_options():
    return b"OyhR" + struct.pack("<ifif", 2, 0.2, 0, 0.5) + struct.pack("<QQ", 1, 2) + struct.pack("<iiii", 1, 0, 0, 0)


def note_list():
    notes = [(0, 256, 0), (256, 256, 2), (512, 512, 4)]
    body = b"tsLN" + struct.pack("<iii", 2, 1024, len(notes))
    for start, length, note in notes:
        body += struct.pack("<iiiiifii", start, length, note, 0, 0, 0.8, 0, 0)
    return body


def melo(version):
    body = b"oleM" + struct.pack("<i", version)
    body += struct.pack("<iffifi", 0, 0.4, 0.7, 0, 0.5, 0) + struct.pack("<6f", 0.4, 0.6, 0.0, 0.2, 0.0, 0.2)
    body += struct.pack("<iiiiiiif", 0, 21, 48, 72, 0, 0, 0, 1.0) + struct.pack("<iii", 256, 0, 0)
    body += struct.pack("<QQ", 3, 4) if version >= 4 else struct.pack("<II", 3, 4)
    body += struct.pack("<I", 4 | (4 << 8) | (1 << 24)) + struct.pack("<iiii", 2, 2, 7, 1)
    if version >= 3:
        body += struct.pack("<12f", *([0.5] * 12)) + struct.pack("<22f", *([0.25] * 22))
        body += struct.pack("<12f", *([0.2] * 12))
        if version >= 5:
            body += struct.pack("<f", 0.2)
    body += struct.pack("<i", 1) + note_list() + rhythm_options() + melo_options()
    body += struct.pack("<i", 1) + struct.pack("<9if3ii", 1, 1, 1024, 0, 2, 1, -1, -1, 1, 1.0, 0, 0, 0, 1)
    body += struct.pack("<7i", 600, 1, 2, 0, 0, 0, 0)
    body += struct.pack("<QQ", 5, 6) if version >= 4 else struct.pack("<II", 5, 6)
    if version == 6:
        body += struct.pack("<fQQh", 0.0, 1, 2, 0)
    return body


SEEDS = {
    "melo_v6": melo(6),
    "melo_v3": melo(3),
    "melo_v1": melo(1),
    "melody_options": melo_options(),
    "melody_options_v1": melo_options(1),
    "rhythm_options": rhythm_options(),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "melody_settings_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
