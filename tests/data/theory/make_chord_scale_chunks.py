#!/usr/bin/python3
"""Writes the chord and scale chunk fixtures beside this script, byte by byte from the chunk layouts
(all integers little-endian, texts zero-terminated):

CMajorOverE.chrd       C major over E at octave 5, start 256, length 1024, in the first inversion: the voicing
                       text "1ST INV@1;0;0" and its table of one offset per tone (1, 0, 0); saved octave -10, an
                       empty second table, and the fingering 0 3 2 0 1 0 in standard tuning as a "gfng" block.
FlatSevenOverFive.chrd the degree chord bVII7/V: "Dominant 7th" with the short name "7", root degree 6 lowered
                       by one, bass degree 4, no octave, length 512, no voicing, an empty fingering.
DDorian.scal           "Dorian" on D, named against the major scale (flags 1 and seven naming notes).
CMajor.scal            "Major" on C without naming notes (flags 1 and a count of 0).

Run it again after changing it; the tests read the files it leaves.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def text(s):
    return s.encode("utf-8") + b"\0"


def int16_list(values):
    return struct.pack("<i", len(values)) + b"".join(struct.pack("<h", v) for v in values)


def table(entries):
    """Encoded voicing table: the entries' bytes and the 0 terminator, preceded by its size."""
    data = bytes(b & 0xFF for b in entries) + b"\0"
    return struct.pack("<i", len(data)) + data


def gfng(positions, fingers):
    data = struct.pack("<I", 0x67666E67) + struct.pack("<Bb", 1, len(positions))  # the tag reads "gnfg"
    for p in positions:
        data += struct.pack("<bbbb", *p)
    return data + struct.pack("<b", fingers) + struct.pack("<f", 0.0)


def chrd(name, short_names, kind, degree_mode, bass, root, root_alt, bass_alt, octave, start, length, valid,
         voicing, intervals, voicing_table, saved_octave, second_table, fingering):
    data = struct.pack("<I", 0x63687264)  # the tag reads "drhc"
    data += struct.pack("<B", 1)
    data += text(name) + text(short_names)
    data += struct.pack("<BBhhbbiiiBB", kind, degree_mode, bass, root, root_alt, bass_alt, octave, start, length,
                        valid, 0)
    data += text(voicing)
    data += int16_list(intervals)
    data += table(voicing_table)
    data += struct.pack("<i", saved_octave)
    data += table(second_table)
    data += struct.pack("<H", 1)
    return data + fingering


def scal(name, valid, root, intervals, naming):
    data = struct.pack("<I", 0x7363616C)  # the tag reads "lacs"
    data += struct.pack("<B", 1) + text(name)
    data += struct.pack("<Bh", valid, root)
    data += int16_list(intervals)
    data += struct.pack("<h", 1) + int16_list(naming)
    return data


write("CMajorOverE.chrd",
      chrd("Major", ",M,Maj", 0, 0, 4, 0, 0, 0, 5, 256, 1024, 1, "1ST INV@1;0;0", [0, 4, 7],
           [0x01, 1, 0x01, 0, 0x01, 0], -10, [],
           gfng([(0, 0, -1, 4), (1, 3, -1, 0), (2, 2, -1, 4), (3, 0, -1, 7), (4, 1, -1, 0), (5, 0, -1, 4)], 3)))
write("FlatSevenOverFive.chrd",
      chrd("Dominant 7th", "7", 0, 1, 4, 6, -1, 0, -1, 0, 512, 1, "", [0, 4, 7, 10], [], -10, [], gfng([], 0)))
write("DDorian.scal", scal("Dorian", 1, 2, [0, 2, 3, 5, 7, 9, 10], [0, 2, 4, 5, 7, 9, 11]))
write("CMajor.scal", scal("Major", 1, 0, [0, 2, 4, 5, 7, 9, 11], []))
