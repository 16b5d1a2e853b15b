#!/usr/bin/python3
"""Seeds of the track-template target: the shipped default templates (written by the program's own writer
at build time into <build>/data/TrackTemplates/Tracks.vqTRAK, whose path is the argument) as the packed file
they ship as, as the plain "VQBN" form, with the marker in reverse byte order, one template alone, and the
plain form packed by the target. The first byte is the target's own: bit 0 asks it to pack the rest itself."""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT = os.path.join(HERE, "..", "..", "build", "data", "TrackTemplates", "Tracks.vqTRAK")
PLAIN, PACK_HERE = b"\x00", b"\x01"


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT
    with open(path, "rb") as f:
        shipped = f.read()
    assert shipped[:4] == b"VQCD"
    raw_length, _ = struct.unpack("<ii", shipped[4:12])
    raw = zlib.decompress(shipped[12:])
    assert len(raw) == raw_length and raw[:4] == b"VQBN"
    second = raw.find(b"kart", 8)
    seeds = {
        "shipped": PLAIN + shipped,
        "plain": PLAIN + raw,
        "reversed_marker": PLAIN + b"NBQV" + raw[4:],
        "one_template": PLAIN + raw[:second],
        "packed_by_target": PACK_HERE + raw,
    }
    folder = os.path.join(HERE, "track_template_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
