#!/usr/bin/python3
"""Writes the library fixture folders beside this script, byte by byte from the library file format:

chords/  a text library (extension vqTEST): list files, record files, a packed and a masked file, every kind of
         line break, old group keys, duplicates, bad files (binary, truncated packed, unterminated quote),
         dot-files and dot-folders, and a nesting one level deeper than the scan goes.
binary/  a library of binary records (extension vqBIN) as the binary test database of the tests reads them:
         zero-terminated name, zero-terminated item line, int32 byte count, the bytes.

Run it again after changing it; the tests read the files it leaves.
"""
import os
import shutil
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = b"#This is a library file. Feel free to edit it in a text editor as long as you know what you are doing.\r\n"
MASK = 0xA7


def block(marker, content):
    packed = zlib.compress(content)
    return marker + struct.pack("<ii", len(content), len(packed)) + packed


def masked(text):
    return bytes(b ^ MASK for b in text)


def write(path, data):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def chords():
    # The canonical form the writer gives back byte for byte: own keys first (name, notes), the rest as read.
    write("chords/Triads.vqTEST", HEADER +
          b'name="C major"; notes=0,4,7; @fav; _hidden=1; color=red; quoted="a; b"; names="Ana","Zoe"; '
          b'braced={x=1;{y=2}}; empty=; flag; \r\n'
          b'name="C minor"; notes=0,3,7; group2=Triads; \r\n'
          b'name="C dim"; notes=0,3,6; newer=kept; \r\n')
    # One record after a comment and an empty line: a record file.
    write("chords/Single.vqTEST", b"# just one\r\n\r\nname=\"Solo\"; notes=0,7; \r\n")
    write("chords/Packed.vqTEST",
          block(b"VQCD", HEADER + b'name="P1"; notes=1; \r\nname="P2"; notes=2; \r\n' + b"\0"))
    write("chords/Masked.vqTEST", masked(HEADER + b'name="M1"; notes=3; \r\nname="M2"; notes=4; \r\n'))
    write("chords/PackedMasked.vqTEST",
          block(b"VQCD", masked(HEADER + b'name="PM1"; \r\nname="PM2"; \r\n') + b"\0"))
    # LF, lone CR, LF CR and CR LF, with empty lines of each kind and comments between.
    write("chords/LineBreaks.vqTEST",
          b'name="LB1"; \n\nname="LB2"; \r\r# note\rname="LB3"; \n\r\n\rname="LB4"; \r\n')
    write("chords/Sub/InSub.vqTEST",
          b'name="S1"; notes=5; \r\nname="S2"; group=X/Y^Z; \r\n')
    write("chords/Sub/Dupes.vqTEST",
          b'name="Twin"; first=1; \r\nname="Twin"; second=1; \r\nname="Other"; \r\n')
    write("chords/Sub/MoreTwins.vqTEST", b'name="Twin"; third=1; \r\n')
    write("chords/Unterminated.vqTEST",
          b'name="U1"; notes=1; \r\nname="U2"; title="never closed; notes=2; \r\nname="U3"; notes=3; \r\n')
    # A line longer than a record may be, packed so that the fixture stays small.
    write("chords/LongLine.vqTEST",
          block(b"VQCD", HEADER + b'name="L1"; \r\nname="Huge"; pad=' + b"x" * 65535 + b'; \r\nname="L3"; \r\n' + b"\0"))
    write("chords/Empty.vqTEST", b"# nothing but comments\r\n#\r\n")
    # Binary records behind their marker: not text, whatever lines follow the control bytes.
    write("chords/Junk.vqTEST", b"VQBN\x01\x02\x03\xff" + b'name="J1"; \r\nname="J2"; \r\n')
    whole = block(b"VQCD", HEADER + b'name="Lost1"; \r\nname="Lost2"; \r\n' + b"\0")
    write("chords/Truncated.vqTEST", whole[: len(whole) // 2])
    write("chords/.hidden.vqTEST", b'name="Hidden1"; \r\nname="Hidden2"; \r\n')
    write("chords/.old/Stale.vqTEST", b'name="Stale1"; \r\nname="Stale2"; \r\n')
    write("chords/readme.txt", b'name="NotALibraryFile"; \r\nname="Really"; \r\n')
    deep = "chords/" + "/".join("d%d" % i for i in range(1, 13))
    write(deep + "/AtTwelve.vqTEST", b'name="Twelve"; \r\n')
    write(deep + "/d13/AtThirteen.vqTEST", b'name="Thirteen"; \r\n')


def record(name, items, payload):
    return name + b"\0" + items + b"\0" + struct.pack("<i", len(payload)) + payload


def binary():
    two = b"VQBN" + record(b"Alpha", b"@fav; size=1; ", b"\x01\x02") + record(b"Beta", b"", b"")
    write("binary/Two.vqBIN", block(b"VQCD", two))
    write("binary/3-4 Waltz/Waltz.vqBIN", b"VQBN" + record(b"Waltz", b"", b"\x03"))
    write("binary/Mixed.vqBIN",
          b"NBQV" + record(b"First", b"", b"\x0a") +
          block(b"VQCD", b"VQBN" + record(b"Second", b"group2=Packed; ", b"\x0b")) +
          record(b"Third", b"", b"\x0c"))
    write("binary/Tail.vqBIN",
          b"VQBN" + record(b"Head", b"", b"") +
          block(b"VQCD", record(b"Inner1", b"", b"\x01") + record(b"Inner2", b"", b"\x02")))
    whole = block(b"VQCD", b"VQBN" + record(b"Gone", b"", b"\x00" * 64))
    write("binary/Truncated.vqBIN", whole[:-5])
    # A record whose byte count runs past the end of the file.
    write("binary/BadCount.vqBIN", b"VQBN" + record(b"Good", b"", b"\x05") + b"Bad\0\0" + struct.pack("<i", 999))
    write("binary/Text.vqBIN", b'name="Plain"; kind=text; \r\n')


if __name__ == "__main__":
    for folder in ("chords", "binary"):
        shutil.rmtree(os.path.join(HERE, folder), ignore_errors=True)
    chords()
    binary()
