#!/usr/bin/python3
"""Seeds of the chunk targets that had none: theory_chunk_fuzz (the fields behind a "chrd" or "scal" tag,
which the target adds, and chord names), note_list_fuzz ("NLst" chunks of versions 1 and 2),
track_records_fuzz (a "drm0" drum map and fields behind the instance tag) and smf_reader_fuzz with the two
MIDI conversion targets (small Standard MIDI Files of formats 0 and 1)."""
import os
import struct


def text(value):
    return value.encode() + b"\0"


def int16_list(values):
    return struct.pack("<i", len(values)) + b"".join(struct.pack("<h", v) for v in values)


def chord_fields(name, short, intervals):
    return (bytes([1]) + text(name) + text(short) + bytes([0, 0]) + struct.pack("<hhbbiii", -1, 0, 0, 0, 4, 0, 1024)
            + bytes([1, 0]) + text("") + int16_list(intervals) + struct.pack("<i", 0) + struct.pack("<i", 0)
            + struct.pack("<i", 0) + struct.pack("<H", 0))


def scale_fields(name, intervals):
    return bytes([1]) + text(name) + bytes([1]) + struct.pack("<h", 2) + int16_list(intervals) + struct.pack("<h", 1) + int16_list([0, 2])


def note_list(version, length, notes):
    words = b""
    for start, pitch in notes:
        words += struct.pack("<iiifii", start, 256, pitch, 0.8, 0, 0)
        if version >= 2:
            words += struct.pack("<ii", 1, 0)
    return b"tsLN" + struct.pack("<iii", version, length, len(notes)) + words


def drum_map(name, entries):
    return (b"0mrd" + text(name) + struct.pack("<i", len(entries))
            + b"".join(struct.pack("<ii", note, show) + text(n) for n, note, show in entries))


def track(events):
    body = b"".join(events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(format_, tracks, division=96):
    return b"MThd" + struct.pack(">IHHH", 6, format_, len(tracks), division) + b"".join(tracks)


CONDUCTOR = [b"\x00\xff\x51\x03\x07\xa1\x20", b"\x00\xff\x58\x04\x04\x02\x18\x08", b"\x00\xff\x59\x02\xff\x00",
             b"\x00\xff\x03\x04Lead"]
NOTES = [b"\x00\xc0\x05", b"\x00\x90\x3c\x64", b"\x60\x3c\x00", b"\x00\xb0\x07\x50", b"\x00\xe0\x00\x40",
         b"\x00\xf0\x03\x7e\x7f\xf7", b"\x10\xd0\x20"]

SEEDS = {
    "theory_chunk_fuzz": {
        "chord": chord_fields("Major", ",M", [0, 4, 7]),
        "scale": scale_fields("Dorian", [0, 2, 3, 5, 7, 9, 10]),
        "chord_name": b"F#m7b5/C",
        "degree_name": b"bVIImaj9",
    },
    "note_list_fuzz": {
        "version1": note_list(1, 1024, [(0, 60), (512, 64)]),
        "version2": note_list(2, 2048, [(0, 48), (256, 55), (1024, 127)]),
    },
    "track_records_fuzz": {
        "drum_map": drum_map("GM", [("Kick", 36, 1), ("Snare", 38, 1), ("Hidden", 99, 0)]),
        "instance_fields": text("Synth.vst3") + struct.pack("<ii", 1, 4) + b"\x00\x01\x02\x03",
    },
    "smf_reader_fuzz": {
        "format0": smf(0, [track(CONDUCTOR + NOTES)]),
        "format1": smf(1, [track(CONDUCTOR), track(NOTES), track([b"\x00\x91\x40\x40", b"\x81\x00\x81\x40\x00"])]),
    },
}
# The conversion targets read the same files.
SEEDS["midi_track_import_fuzz"] = SEEDS["midi_file_import_fuzz"] = SEEDS["smf_reader_fuzz"]

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for target, seeds in SEEDS.items():
        folder = os.path.join(here, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
