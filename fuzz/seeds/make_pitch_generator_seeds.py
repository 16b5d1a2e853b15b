#!/usr/bin/python3
"""Seeds of pitch_generator_fuzz: a generator pick, a phrase length, a setup byte (time signature in the low
bits, rhythm kind in the high four) and a "ctrl" chunk of that generator with values only a damaged file or
an envelope holds: NaN, past the maximum, below the minimum, envelopes, broken note-set texts, strum steps in
any order with any string word, pattern settings past what their panels set and crossed range ends."""
import math
import os
import struct

from make_controller_chunk_seeds import text
from make_rhythm_generator_seeds import chunk

# The pitch generators in registry order: the fuzz target picks by this index.
GENERATORS = [
    "Chord Generator", "Generic Generator", "Bass Generator", "Vidude Zazavev", "Phrase Container",
    "Percussion Generator", "Motive Generator", "Fingerpicking Generator", "Random Melody Generator",
    "Melody Generator", "Melody Generator v2", "Dyads Run Generator", "Piano Run Generator",
    "Strings Staccato Generator", "Arpeggiator", "Rest", "Ostinato Generator", "DUVO Duvazozuriz",
    "Markov Melody Generator", "Piano Chord Pattern Generator", "Strum Pattern Generator",
    "Modern Chord Pattern Generator", "Rhythm Mapper", "Random Note Generator",
]

NAN = math.nan
NOTE_SET = 32
STRUM_PANEL = 25


def curve(points=()):
    """An envelope: points of (tick, value) or (tick, value, shape)."""
    body = b"vrcM" + struct.pack("<i", 1) + bytes([253, 18, 1, 0]) + struct.pack("<fii", 1.0, 100, len(points))
    for point in points:
        tick, value = point[0], point[1]
        shape = point[2] if len(point) > 2 else 0
        body += struct.pack("<iff", tick, value, 1.0) + bytes([shape])
    return body + struct.pack("<H", 0)


def parameter(value, constant=True, points=(), state=(0x0102030405060708, 0x1112131415161718), track=100,
              kind=0, selection=None, value2=0.0):
    body = b"tc_p" + struct.pack("<iI", 3, 1 if constant else 0) + struct.pack("<QQ", *state)
    body += struct.pack("<ffff", 0.0, 1.0, 0.0, 1.0) + struct.pack("<ifffi", track, value, value2, 0.0, kind)
    body += b"\0" + ((b"\1" + text(selection)) if selection is not None else b"\0")
    return body + curve(points) + struct.pack("<H", 0)


def notes(spec, value=0.0):
    return parameter(value, kind=NOTE_SET, selection=spec)


def seed(name, length, setup, params, length_setting=0):
    return bytes([GENERATORS.index(name)]) + struct.pack("<i", length) + bytes([setup]) + \
        chunk(name, params, length_setting)


HIDDEN_PIANO = ["position", "mode", "7th", "7thdrop", "9th", "9thdrop", "11th", "11thdrop", "13th", "13thdrop",
                "bass", "bassvelo", "humanstart", "humanstart2", "humanlength", "humanvelo", "rootless"]


def piano(values):
    return [("pianopattern", parameter(values.get("pianopattern", 1.0), kind=24))] + [
        (key, parameter(values.get(key, 0.0))) for key in HIDDEN_PIANO]


SEEDS = {
    "chord_all_bass_octaves": seed("Chord Generator", 4096, 0x04, [
        ("notesel", notes("#1,#-1,(#9),B-2oct,IV+1oct+II-1,C#4")), ("addbass", parameter(-1.0))]),
    "chord_broken_note_set": seed("Chord Generator", 700, 0x13, [
        ("notesel", notes("#1,,(#2")), ("addbass", parameter(NAN, False, [(0, 1e9), (300, -5.0)]))]),
    "generic_extremes": seed("Generic Generator", 4096, 0x04, [
        ("chordscalenotes", parameter(1e9)), ("partialpoly", parameter(-300.0)),
        ("allowedpartialpoly", parameter(NAN, False, [(0, 15.0), (100, NAN)])),
        ("noterepetition", parameter(100.0, value2=100.0)), ("chdnotesel", notes("")),
        ("othnotesel", notes("XXIV,I-1oct"))]),
    "generic_empty_sets": seed("Generic Generator", 2048, 0x23, [
        ("chordscalenotes", parameter(NAN)), ("noterepetition", parameter(NAN, value2=NAN)),
        ("chdnotesel", notes("(")), ("othnotesel", notes(","))]),
    "bass_every_movement": seed("Bass Generator", 3000, 0x04, [
        ("notesel", notes("B,#2,#-3,(#7),B+1oct,B-1oct+VII")), ("gmove", parameter(3.0)),
        ("lmove", parameter(1.0)), ("transpose", parameter(1e9))]),
    "bass_random_two_notes": seed("Bass Generator", 4096, 0x14, [
        ("notesel", notes("B,B")), ("gmove", parameter(4.0)), ("lmove", parameter(1.0)),
        ("transpose", parameter(-7.0))]),
    "arpeggiator_random_neighbour_huge_range": seed("Arpeggiator", 4096, 0x04, [
        ("notesel", notes("#1,#3")), ("shape", parameter(14.0)), ("keyrange", parameter(1e9)),
        ("retrigger", parameter(NAN)), ("fill", parameter(1.0)), ("fillvelo", parameter(500.0))]),
    "arpeggiator_fill_envelopes": seed("Arpeggiator", 2500, 0x24, [
        ("notesel", notes("")), ("shape", parameter(13.0, False, [(0, 13.0), (200, 99.0)])),
        ("keyrange", parameter(16.0)), ("retrigger", parameter(1.0)), ("fill", parameter(1.0)),
        ("fillvelo", parameter(0.0))]),
    "piano_every_rule": seed("Piano Chord Pattern Generator", 4096, 0x03, piano({
        "pianopattern": 384.0, "mode": 13.0, "7th": -2.0, "7thdrop": 1.0, "9th": 3.0, "11th": -1.0,
        "13th": -3.0, "bass": -1.0, "bassvelo": 1e9, "rootless": 1.0})),
    "piano_figures_odd_bars": seed("Piano Chord Pattern Generator", 3333, 0x07, piano({
        "pianopattern": 128.0, "mode": 99.0, "position": -5.0, "bass": -21.0, "bassvelo": NAN})),
    "piano_alberti_short_bar": seed("Piano Chord Pattern Generator", 1000, 0x15, piano({
        "pianopattern": 385.0, "mode": 0.0, "bass": -19.0, "bassvelo": 127.0, "rootless": 1.0})),
    "modern_all_and_until_next": seed("Modern Chord Pattern Generator", 4096, 0x04, [
        ("chordplacement", parameter(2.0)), ("chordnote", parameter(1e9)), ("chordpolyphony", parameter(1.0)),
        ("chordnotelen", parameter(1.0)), ("bassplacement", parameter(2.0)), ("bassnote", parameter(NAN)),
        ("bassoctave", parameter(7.0)), ("bassnotelen", parameter(1.0))]),
    "modern_short_phrase": seed("Modern Chord Pattern Generator", 100, 0x24, [
        ("chordplacement", parameter(1.0)), ("bassplacement", parameter(1.0)), ("bassnotelen", parameter(2.0))]),
    "modern_bass_held_past_the_end": seed("Modern Chord Pattern Generator", 100, 0x24, [
        ("chordplacement", parameter(0.0)), ("bassplacement", parameter(2.0)), ("bassnotelen", parameter(1.0))]),
    "strum_steps_any_order": seed("Strum Pattern Generator", 4096, 0x04, [
        ("strumpattern", parameter(1.0, kind=STRUM_PANEL, track=0, points=[
            (0x6318C63, 3.0, 0x1A), (0x63, 0.0, 0x06), (0x7FFFFFFF, 255.0, 0xFF), (-1, NAN, 0x02),
            (0x6318C60, 1e9, 0x1E)])),
        ("strongpluckvelo", parameter(1e9)), ("medpluckvelo", parameter(NAN)), ("softpluckvelo", parameter(-1.0)),
        ("muteks", parameter(300.0)), ("lastusedstrm", parameter(0.0)), ("usesoftstrumasmute", parameter(1.0)),
        ("usenonmutedks", parameter(1.0)), ("nonmuteks", parameter(-5.0)), ("useautomute", parameter(1.0)),
        ("automute", parameter(1e9))]),
    "piano_past_the_panel": seed("Piano Chord Pattern Generator", 4096, 0x04, piano({
        "pianopattern": 0x7FFF, "position": 2.5, "mode": 1e9, "7th": 1000.0, "7thdrop": NAN, "9th": -4.0,
        "11th": -2.5, "13th": 3.5, "bass": -9.0, "bassvelo": 0.0, "rootless": -3.0})),
    "strum_past_the_grid": seed("Strum Pattern Generator", 4096, 0x14, [
        ("strumpattern", parameter(1.0, kind=STRUM_PANEL, track=0, points=[
            (0x7, 3.0, 0x01), (0x6318C63 | 0x1F, 40.0, 0x00), (0xC6318C67 - (1 << 32), 2.5, 0xFF), (0x6018000, -3.0, 0x03)])),
        ("strongpluckvelo", parameter(99.9)), ("muteks", parameter(128.0)), ("lastusedstrm", parameter(1e30)),
        ("usesoftstrumasmute", parameter(2.0)), ("useautomute", parameter(-1.0)), ("automute", parameter(0.0))]),
    "random_note_crossed_ranges": seed("Random Note Generator", 2048, 0x04, [
        ("noterange", parameter(200.0, value2=-5.0, kind=8)), ("velocity", parameter(NAN, value2=90.0, kind=8))]),
    "melody_crossed_range": seed("Melody Generator", 4096, 0x04, [
        ("noterange", parameter(95.0, value2=20.0, kind=8))]),
    "strum_silent_strings": seed("Strum Pattern Generator", 2048, 0x14, [
        ("strumpattern", parameter(1.0, kind=STRUM_PANEL, track=0x3FFFFFFF)),
        ("usenonmutedks", parameter(1.0))]),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pitch_generator_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
