#!/usr/bin/env python3
"""Writes the seed corpus of phrase_def_fuzz: "PDef" chunks built from the chunk layout."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "phrase_def_fuzz")


def tag(text):
    return struct.pack("<I", int.from_bytes(text.encode(), "big"))


def text(value):
    return value.encode() + b"\0"


def i32(value):
    return struct.pack("<i", value)


def note(start, pitch):
    return (tag("PhNo") + i32(1) + i32(start) + i32(0) + i32(256) + i32(pitch) + i32(0x4010) + i32(-1)
            + struct.pack("<f", 1.0) + i32(0) * 3 + i32(pitch) * 2 + i32(0) * 3 + i32(-1) + i32(0) + i32(-1)
            + b"\0\0")


def note_list(length, starts):
    return tag("nlst") + b"\x01" + i32(length) + i32(len(starts)) + b"".join(note(s, 60) for s in starts) + b"\0\0"


def curves():
    curve = (tag("Mcrv") + i32(1) + bytes([7, 5, 1, 2]) + struct.pack("<f", 1.0) + i32(100) + i32(1)
             + i32(256) + struct.pack("<ff", 0.5, 1.0) + b"\0" + b"\0\0")
    return tag("MCCs") + i32(1) + i32(1) + curve


def controller(name, parameters=0):
    body = (tag("ctrl") + b"\x03" + text(name) + i32(0) + i32(1024) + i32(0) + b"\0" + i32(0) + i32(33)
            + b"\0" * 16 + b"\0\0" + i32(0))
    return body + b"\0" * 6


def groove():
    return tag("!rhy") + i32(0) + b"\0" * 243


def header(name, category, length, flags, version=2):
    return tag("PDef") + bytes([version]) + text(name) + text(category) + i32(length) + i32(flags)


SEEDS = {
    "plain": header("Bass", "Factory", 1024, 2) + note_list(1024, [0, 512]) + b"\3\0" + text("c") + curves(),
    "generated": header("G", "Generators", 2048, 0x140) + controller("G") + b"\1" + controller("Simple Intervals")
    + b"\3\0" + note_list(2048, [256]) + groove() + b"\1\0" + text(""),
    "generated_v1": header("G", "", 512, 0x140, 1) + controller("Unknown") + b"\0" + note_list(512, [])
    + i32(7) * 20 + b"\1\0" + note_list(512, [0]),
    "dummy": header("", "", 512, 0x100) + controller("Dummy") + b"\0\0",
    "audio": header("Loop", "", 3000, 0x20000) + struct.pack("<f", 96.5) + text("/a.wav") + b"\1\0" + text(""),
    "older": header("Old", "", 768, 0) + i32(2) + note(0, 60) + note(256, 62) + b"\1\0" + text("old"),
}

os.makedirs(HERE, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)
