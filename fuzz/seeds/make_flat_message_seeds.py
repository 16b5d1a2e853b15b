#!/usr/bin/env python3
"""Writes seed blocks for flat_message_fuzz into flat_message_fuzz/, from the flat 'PMSG' layout:
magic, total size, what, entries (size, type, name room, name + zero padded to the room, data padded to 4),
a 0 word. Run it again after changing it; the output is checked in."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "flat_message_fuzz")


def code(text):
    return struct.unpack(">I", text.encode())[0]


def block(order, what, entries):
    body = b""
    for type_, name, data in entries:
        room = (len(name) + 4) & ~3
        body += struct.pack(order + "III", len(data), code(type_), room)
        body += name.encode().ljust(room, b"\0")
        body += data + b"\0" * (-len(data) % 4)
    total = 12 + len(body) + 4
    return struct.pack(order + "III", code("PMSG"), total, code(what)) + body + struct.pack(order + "I", 0)


def sample(order):
    inner = block(order, "innr", [("LONG", "depth", struct.pack(order + "i", 2)), ("CSTR", "leaf", b"bottom\0")])
    return block(order, "Sett", [
        ("LONG", "font_size_delta", struct.pack(order + "i", -1)),
        ("CSTR", "theme", b"Dark\0"),
        ("FLOT", "zoom", struct.pack(order + "f", 1.25)),
        ("DBLE", "tempo", struct.pack(order + "d", 120.5)),
        ("LLNG", "stamp", struct.pack(order + "q", 1 << 40)),
        ("SHRT", "s", struct.pack(order + "h", -3)),
        ("BOOL", "on", b"\x01"),
        ("RECT", "frame", struct.pack(order + "4f", 10, 20, 810, 620)),
        ("BPNT", "at", struct.pack(order + "2f", 3, 4)),
        ("RAWT", "blob", bytes(range(17))),
        ("PNTR", "ptr", b"\x10\x20\x30\x40\x50\x60\x70\x00"),
        ("DATA", "opaque", b"xyz"),
        ("MSGG", "panel", inner),
        ("CSTR", "path", b"a\0"),
        ("CSTR", "path", b"b\0"),
    ])


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "empty_le": block("<", "abcd", []),
        "sample_le": sample("<"),
        "sample_be": sample(">"),
        "long_name": block("<", "long", [("LONG", "n" * 40, struct.pack("<i", 9))]),
        "nested_mixed_order": block(">", "outr", [("MSGG", "in", block("<", "innr", [("ULNG", "u", b"\1\2\3\4")]))]),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
