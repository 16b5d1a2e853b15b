#!/usr/bin/python3
"""Seeds of rhythm_generator_fuzz: a generator pick, a phrase length and a "ctrl" chunk of that generator
with values only a damaged file or an envelope holds (NaN, past the maximum, below the minimum), envelopes
and odd length settings."""
import math
import os
import struct

from make_controller_chunk_seeds import envelope, text

GENERATORS = [
    "Rhythm Lab", "Clave Rhythm", "Schillinger's Interference", "Subdivision", "Polyrhythm", "Generic Rhythm",
    "Probabilistic Rhythm", "Euclidean Rhythm", "Smooth Rhythm", "Modern Rhythm", "Modern Random Rhythm",
    "Modern Irregular Rhythm", "Modern Rhythm Patterns", "Retro Rhythm", "Simple Divisions", "Toggle Divisions",
    "Follow Track", "Rhythm Mapper",
]

NAN = math.nan


def parameter(value, constant=True, points=(), state=(0x0102030405060708, 0x1112131415161718), track=100):
    body = b"tc_p" + struct.pack("<iI", 3, 1 if constant else 0) + struct.pack("<QQ", *state)
    body += struct.pack("<ffff", 0.0, 1.0, 0.0, 1.0) + struct.pack("<ifffi", track, value, 0.0, 0.0, 0)
    return body + b"\0\0" + envelope(points) + struct.pack("<H", 0)


def chunk(name, params, length_setting=0):
    body = b"lrtc" + bytes([3]) + text(name) + struct.pack("<Ii", 0x20000, length_setting)
    body += struct.pack("<iBiI", 0, 1, 0, 33) + struct.pack("<QQ", 0, 0) + b"\0\0"
    body += struct.pack("<i", len(params))
    for key, param in params:
        body += text(key) + param
    return body + b"\0\0\0\0" + struct.pack("<H", 0)


def seed(name, length, params, length_setting=0):
    return bytes([GENERATORS.index(name)]) + struct.pack("<i", length) + chunk(name, params, length_setting)


SEEDS = {
    "clave_random_everything": seed("Clave Rhythm", 8192, [
        ("type", parameter(2.0, state=(0, 0))), ("remo", parameter(5.0)), ("add", parameter(9.0)),
        ("multi", parameter(NAN))]),
    "schillinger_out_of_table": seed("Schillinger's Interference", 3000, [
        ("duration1", parameter(0.0)), ("phase1", parameter(-4.0)), ("duration2", parameter(NAN)),
        ("phase2", parameter(1e9)), ("duration3", parameter(3.0, False, [(0, -3.0), (2048, 40.0)])),
        ("phase3", parameter(2.0)), ("pulsewidth", parameter(8.0)), ("onep", parameter(7.0)),
        ("twop", parameter(-1.0)), ("threep", parameter(1.0))]),
    "modern_rhythm_bars": seed("Modern Rhythm", 200, [
        ("divide", parameter(4.0)), ("leadin", parameter(3.0)), ("remove16th", parameter(1.0)),
        ("complexity", parameter(2.0, False, [(0, 2.0)]))], -3),
    "modern_random_nan_density": seed("Modern Random Rhythm", 5000, [
        ("density", parameter(NAN, False, [(0, NAN), (512, 2.0)])), ("complexity", parameter(1.0)),
        ("notes", parameter(1.0)), ("shuffle", parameter(3.0))]),
    "modern_irregular_long_note": seed("Modern Irregular Rhythm", 1024, [
        ("division", parameter(5.0)), ("divused", parameter(1e6)), ("longnote", parameter(2.0)),
        ("longlen", parameter(1e9)), ("lengths", parameter(1.0))]),
    "modern_patterns_short": seed("Modern Rhythm Patterns", 300, [
        ("complexity", parameter(1.0)), ("notes", parameter(3.0))]),
    "euclidean_defaults": seed("Euclidean Rhythm", 4096, []),
    "follow_track_no_song": seed("Follow Track", 2048, [("trackid", parameter(0.0, track=-3))], -1),
    "rhythm_mapper_direct": seed("Rhythm Mapper", 1024, [
        ("mapping", parameter(0.0)), ("opt", parameter(31.0)), ("restore", parameter(1.0))]),
    "rhythm_mapper_shape": seed("Rhythm Mapper", -512, [
        ("mapping", parameter(1.0)), ("opt", parameter(14.0))]),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rhythm_generator_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
