#!/usr/bin/python3
"""Prints the rows a library browser shows, with every group open, for a folder of packed library files, worked
out here from the library file format alone (none of the program's code is used):

    packed_library_rows.py <kind> <folder>

kind is phrases (*.vqPHRS), rhythms (*.vqRHYT), curves (*.vqCC) or templates (*.vqTRAK). One row a line, UTF-8:
two blanks per level, a group row as [label]. A file that does not read as the format says stops the script
with its path and why, so that a test sees a file the program wrote wrongly instead of a shorter list.

Phrases and rhythms are read as plain note phrases (the shipped and the tests' libraries hold no generated
ones).
"""
import os
import struct
import sys
import zlib

BINARY_MARKERS = (b"VQBN", b"NBQV")


class Unreadable(Exception):
    pass


class Cursor:
    """Little-endian reads over bytes; reading past the end is an error (the program writes whole records)."""

    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def at_end(self):
        return self.pos >= len(self.data)

    def take(self, n):
        if self.pos + n > len(self.data):
            raise Unreadable("ends inside a field at byte %d" % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def peek(self, n):
        return self.data[self.pos:self.pos + n]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u8(self):
        return self.take(1)[0]

    def text(self):
        end = self.data.find(b"\0", self.pos)
        if end < 0:
            raise Unreadable("a text without its zero byte at byte %d" % self.pos)
        value = self.data[self.pos:end].decode("utf-8")
        self.pos = end + 1
        return value

    def tag(self, name, forwards=False):
        # A tag is the four characters read as a big-endian number, stored little-endian: its bytes run
        # backwards (the generation settings' tag is the one stored the other way round).
        got = self.take(4)
        if got != (name.encode("ascii") if forwards else name.encode("ascii")[::-1]):
            raise Unreadable("expected the chunk %s at byte %d, found %r" % (name, self.pos - 4, got))


def unpack_block(cursor):
    """The compressed block at the cursor (its marker already read): raw length, packed length, zlib stream."""
    raw = cursor.i32()
    packed = cursor.i32()
    if raw < 0 or packed < 0:
        raise Unreadable("a compressed block with a negative length")
    content = zlib.decompress(cursor.take(packed))
    if len(content) != raw:
        raise Unreadable("a compressed block of %d bytes that claims %d" % (len(content), raw))
    return content


def binary_records(data, read_record):
    """The records of a binary library file, each optionally behind a marker; a packed block holds one record,
    or the rest of the sequence when it ends the file."""
    if data[:4] not in (b"VQCD",) + BINARY_MARKERS:
        raise Unreadable("no binary marker at the start")
    records = []
    cursor = Cursor(data)
    while not cursor.at_end():
        marker = cursor.peek(4)
        source = cursor
        if marker == b"VQCD":
            cursor.pos += 4
            content = unpack_block(cursor)
            inner = Cursor(content, 4 if content[:4] in BINARY_MARKERS else 0)
            if cursor.at_end():
                cursor = inner
            source = inner
        elif marker in BINARY_MARKERS:
            cursor.pos += 4
        if source.at_end():
            break
        records.append(read_record(source))
    return records


# ---- chunks


def curve(c):
    c.tag("Mcrv")
    if c.i32() != 1:
        raise Unreadable("a curve of another version")
    c.take(4)  # controller, density, channel, flags
    c.take(4)  # value
    c.take(4)  # stored setting
    points = c.i32()
    ticks = []
    for _ in range(points):
        ticks.append(c.i32())
        c.take(9)  # value, tension, shape
    c.u16()
    return ticks


def curve_list(c):
    c.tag("MCCs")
    if c.i32() != 1:
        raise Unreadable("a curve list of another version")
    for _ in range(c.i32()):
        curve(c)


def note_event(c):
    c.tag("PhNo")
    if c.i32() != 1:
        raise Unreadable("a note of another version")
    c.take(18 * 4)
    if c.u16() == 1:
        curve_list(c)


def note_list(c):
    c.tag("nlst")
    if c.u8() != 1:
        raise Unreadable("a note list of another version")
    c.i32()  # length
    legacy = False
    for _ in range(c.i32()):
        if c.peek(4) == b"PhNo"[::-1]:
            note_event(c)
        else:
            legacy = True
            c.take(74)
    if not legacy:
        c.u16()


def phrase_definition(c):
    """A "PDef" chunk of a plain or audio phrase: its name and length."""
    c.tag("PDef")
    if c.u8() not in (1, 2):
        raise Unreadable("a phrase definition of another version")
    name = c.text()
    c.text()  # category
    length = c.i32()
    flags = c.u32()
    if flags & 0x100:
        raise Unreadable("a generated phrase (%s), which this reader does not read" % name)
    if flags & 0x20000:
        c.take(4)  # tempo
        c.text()  # audio path
    elif c.peek(4) == b"nlst"[::-1]:
        note_list(c)
    else:
        for _ in range(c.i32()):  # the older layout: a count and the notes
            note_event(c)
    if not c.at_end():
        presence = c.u16()
        if presence & 1:
            c.text()  # comment: the record's tags, whose group keys the library drops
        if presence & 2:
            curve_list(c)
    return name, length


def curve_preset(c):
    """A "cccp" chunk: the preset's name and group."""
    c.tag("cccp")
    if c.u8() != 1:
        raise Unreadable("a curve preset of another version")
    name = c.text()
    group = c.text()
    c.text()  # tags
    c.take(8)  # the value range
    curve(c)
    return name, group


def track_template(c):
    """A template: a "trak" chunk, of which the head up to the track's name is read. The chunk has no length and
    goes on with the track's processors, whose layout is the variations' own, so the next template of the file
    is found by the tag and version that open it."""
    c.tag("trak")
    if c.u8() != 1:
        raise Unreadable("a track of another version")
    c.take(4 * 4)  # id, folder id, channel, type
    c.take(4)  # volume
    name = c.text()
    following = c.data.find(b"trak"[::-1] + b"\x01", c.pos)
    c.pos = len(c.data) if following < 0 else following
    return name


# ---- records, groups and rows

SAFE_NAME_CHARACTERS = {"\u201d": '"', "\u204e": "*", "\u29f8": "/", "\ua789": ":", "\uff1c": "<",
                        "\uff1e": ">", "\u2047": "?", "\uff40": "`", "\u01c0": "|"}
FRACTIONS = [(f, t) for a, b in (("1", "2"), ("1", "8"), ("2", "4"), ("3", "4"), ("3", "8"), ("3", "16"),
                                 ("4", "4"), ("5", "4"), ("6", "8"))
             for f, t in (("(%s-%s)" % (a, b), "(%s/%s)" % (a, b)), ("%s-%s" % (a, b), "%s/%s" % (a, b)),
                          ("%s~%s" % (a, b), "%s/%s" % (a, b)))]


def folder_group(root, path):
    """The group a binary file's folder gives its records: the folders below the root, '\\' between levels,
    '^' standing for '/', look-alike characters mapped back, time signatures written with '/'."""
    relative = os.path.relpath(os.path.dirname(path), root)
    if relative == ".":
        return ""
    group = "\\".join(relative.split(os.sep)).replace("^", "/")
    group = "".join(SAFE_NAME_CHARACTERS.get(ch, ch) for ch in group)
    for written, meant in FRACTIONS:
        group = group.replace(written, meant)
    return group


def length_text(ticks):
    if ticks < 0:
        return "---"
    if ticks == 0:
        return "0"
    low = ticks & 0xFF
    if low == 0:
        return "%d/4" % (ticks >> 8)
    if low == 128:
        return "%d/8" % (ticks >> 7)
    if low >= 64:
        return "%d/16" % (ticks >> 6)
    return "0"


def with_length(name, ticks):
    return "%s  [c:00340000](%s)" % (name, length_text(ticks))


def library_files(root, extension):
    """Every file of the extension below the root, down to 12 levels; names and folders beginning with '.'
    are passed over."""
    found = []
    for folder, folders, files in os.walk(root):
        depth = 0 if folder == root else os.path.relpath(folder, root).count(os.sep) + 1
        folders[:] = sorted(f for f in folders if not f.startswith(".") and depth < 12)
        found += [os.path.join(folder, f) for f in sorted(files)
                  if not f.startswith(".") and f.lower().endswith("." + extension.lower())]
    return found


def read_file(path, read_record):
    try:
        with open(path, "rb") as f:
            return binary_records(f.read(), read_record)
    except (Unreadable, zlib.error, UnicodeDecodeError) as fault:
        raise Unreadable("%s: %s" % (path, fault))


def records_of(kind, root):
    """(display text, group path, sort text) of every record of the library."""
    records = []
    if kind in ("phrases", "rhythms"):
        extension, factory = ("vqPHRS", "Phrases.vqPHRS") if kind == "phrases" else ("vqRHYT", "Rhythms.vqRHYT")
        for path in library_files(root, extension):
            group = folder_group(root, path)
            for name, ticks in read_file(path, phrase_definition):
                if kind == "phrases":
                    for written, meant in FRACTIONS:
                        name = name.replace(written, meant)
                records.append((with_length(name, ticks), group, group + "/" + name))
    elif kind == "curves":
        for path in library_files(root, "vqCC"):
            filename = os.path.basename(path)
            for position, (name, group) in enumerate(read_file(path, curve_preset)):
                records.append((name, group, "%s/%s/%04d" % (filename, group, position)))
    elif kind == "templates":
        for path in library_files(root, "vqTRAK"):
            # The templates of a group share a file named after it; "Tracks" holds those of no group.
            stem = os.path.splitext(os.path.basename(path))[0]
            group = "" if stem == "Tracks" else stem.replace("^", "/")
            for name in read_file(path, track_template):
                name = name or stem
                records.append((name, group, group + "/" + name))
    else:
        raise SystemExit("unknown kind " + kind)
    return records


def sort_text(text):
    """The text two records are ordered by: built-in generators first, 5th to 9th before 11th, levels apart by a
    blank, compared without case as the C library does."""
    for prefix, code in (("Generators", "0000"), ("Generator Presets", "0001")):
        if text.startswith(prefix + "\\") or text.startswith(prefix + "/"):
            text = code + text[4:]
    chars = list(text)
    for i in range(1, len(chars) - 1):
        if chars[i - 1] in "5679" and chars[i] == "t" and chars[i + 1] == "h":
            chars[i - 1], chars[i] = "0", chars[i - 1]
    text = "".join(chars).replace("\\", " ")
    return bytes(b + 32 if 65 <= b <= 90 else b for b in text.encode("utf-8"))


def rows_of(records):
    """The list's rows: records in sort order, each under its group's row, the group rows made where their
    first record comes, one per level."""
    top = []
    made = []  # group rows in the order they were made: (path, children)
    for display, group, _ in sorted(records, key=lambda record: sort_text(record[2])):
        label = display.split("|", 1)[0]
        path = group.removeprefix("\\").removesuffix("\\")
        if not path:
            top.append((label, None))
            continue
        parent = next((row for row in reversed(made) if row[0] == path), None)
        if parent is None:
            ancestor = max((row for row in made if path.startswith(row[0] + "\\")), key=lambda row: len(row[0]),
                           default=None)
            children = ancestor[1] if ancestor else top
            done = len(ancestor[0].split("\\")) if ancestor else 0
            segments = path.split("\\")
            for depth in range(done, len(segments)):
                row = ("\\".join(segments[:depth + 1]), [])
                children.append(("[" + segments[depth] + "]", row[1]))
                made.append(row)
                children = row[1]
            parent = made[-1]
        parent[1].append((label, None))
    lines = []

    def walk(children, level):
        for label, below in children:
            lines.append("  " * level + label)
            if below is not None:
                walk(below, level + 1)

    walk(top, 0)
    return lines


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    try:
        rows = rows_of(records_of(sys.argv[1], sys.argv[2]))
    except (Unreadable, zlib.error, UnicodeDecodeError) as fault:
        raise SystemExit("unreadable: %s" % fault)
    sys.stdout.write("".join(row + "\n" for row in rows))


main()
