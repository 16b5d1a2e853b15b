#!/usr/bin/python3
"""Writes the guitar chunk fixtures beside this script, byte by byte from the chunk layouts:

CMajorOpen.gfng  the fingering X 3 2 O 1 O of C major in standard tuning, as the chord search gives it: six
                 positions (string, fret, reserved -1, note = pitch class; the muted low string keeps the note of
                 G, its last candidate in the window),
                 fingers 3, then the four reserved bytes of a float 0.0.
DropD.GUIT       a guitar setup in Drop D tuning (38 45 50 55 59 64) with capo 2, frets 1 to 15, spread 4,
                 fingers 3, minimum notes 4, minimum interval 1, "update all chords" off, six reserved zeros.

Run it again after changing it; the tests read the files it leaves.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def gfng():
    tag = struct.pack("<I", 0x67666E67)  # the bytes read "gnfg"
    positions = [(0, -1, -1, 7), (1, 3, -1, 0), (2, 2, -1, 4), (3, 0, -1, 7), (4, 1, -1, 0), (5, 0, -1, 4)]
    body = struct.pack("<Bb", 1, len(positions))
    for p in positions:
        body += struct.pack("<bbbb", *p)
    body += struct.pack("<b", 3) + struct.pack("<f", 0.0)
    write("CMajorOpen.gfng", tag + body)


def guit():
    tag = struct.pack("<I", 0x47554954)  # the bytes read "TIUG"
    notes = [38, 45, 50, 55, 59, 64]
    body = struct.pack("<BB", 1, len(notes)) + bytes(notes)
    # capo, from fret, to fret, max spread, max fingers, min notes, min interval, update all chords
    body += struct.pack("<bbbbbbbB", 2, 1, 15, 4, 3, 4, 1, 0)
    body += struct.pack("<iH", 0, 0)
    write("DropD.GUIT", tag + body)


gfng()
guit()
