#!/usr/bin/python3
"""Seeds of rhythm_variation_fuzz: a variation pick, a phrase length and a "ctrl" chunk of that variation with
values only a damaged file or an envelope holds (NaN, past the maximum, below the minimum), envelopes and an
attached rhythm list with odd hits."""
import math
import os
import struct

from make_controller_chunk_seeds import text
from make_phrase_note_list_seeds import header, tagged
from make_rhythm_generator_seeds import parameter

VARIATIONS = ["Remove Note", "Double Note", "Remove Short Notes", "Join Notes", "Velocity Generator"]

NAN = math.nan


def chunk(name, params, rhythm=None):
    body = b"lrtc" + bytes([3]) + text(name) + struct.pack("<Ii", 0, 0)
    body += struct.pack("<iBiI", 0, 0, 0, 33) + struct.pack("<QQ", 0, 0)
    body += (b"\1" + rhythm) if rhythm is not None else b"\0"
    body += b"\0" + struct.pack("<i", len(params))
    for key, param in params:
        body += text(key) + param
    return body + b"\0\0\0\0" + struct.pack("<H", 0)


def seed(name, length, params, rhythm=None):
    return bytes([VARIATIONS.index(name)]) + struct.pack("<i", length) + chunk(name, params, rhythm)


# Hits past the 32-bit end, of negative length and at negative ticks.
ODD_RHYTHM = (header(0, 3) + tagged(-300, 100, 60) + tagged(2_000_000_000, 400_000_000, 60)
              + tagged(700, -50, 38) + struct.pack("<H", 0))

SEEDS = {
    "remove_random_notes": seed("Remove Note", 2048, [
        ("selection", parameter(7.0)), ("parameter", parameter(3.0, False, [(0, 3.0), (1024, 99.0)]))]),
    "remove_nan_selection": seed("Remove Note", 700, [
        ("selection", parameter(NAN)), ("parameter", parameter(-5.0))], ODD_RHYTHM),
    "double_longest": seed("Double Note", 4096, [
        ("selection", parameter(10.0)), ("parameter", parameter(1e9))]),
    "double_out_of_menu": seed("Double Note", -300, [
        ("selection", parameter(99.0)), ("parameter", parameter(NAN))]),
    "remove_short_huge": seed("Remove Short Notes", 1024, [
        ("length", parameter(1e12)), ("removesh", parameter(1.0))]),
    "join_tolerance": seed("Join Notes", 3000, [
        ("inhibit", parameter(0.0)), ("inhchrd", parameter(1.0)), ("tolerance", parameter(-40.0))], ODD_RHYTHM),
    "join_nan": seed("Join Notes", 65536, [("tolerance", parameter(NAN, False, [(0, NAN), (600, 1e9)]))]),
    "velocity_random": seed("Velocity Generator", 5000, [
        ("function", parameter(3.0)), ("p1", parameter(1e6)), ("rnd", parameter(5.0)),
        ("linearity", parameter(NAN))]),
    "velocity_envelope": seed("Velocity Generator", 1, [
        ("function", parameter(-2.0, False, [(0, -7.0), (1, 40.0)])), ("p2", parameter(-1e30))]),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rhythm_variation_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
