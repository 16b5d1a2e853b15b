#!/usr/bin/env python3
"""Writes the nine built-in colour themes as ".vqTHEME" colour data blocks into this folder.

The program carries these files inside itself (cmake/UIToolkitData.cmake); they are also ordinary theme
files that the editor can import. A block is the magic word "V4cs" followed by (entry id, value) pairs,
all little-endian 32-bit words.

"Dark V5" is given pair by pair. The other themes start from it: their ids, their order and the rows that
tell them apart are fixed; the rest of their values are ours, made by the small colour rules below
(a light theme turns the greys over, an accent theme turns the blue accents), so that each theme keeps
for every entry a value of the same kind as "Dark V5" (colour, link or number).

Run it after changing a value: python3 data/UIThemes/make_themes.py
"""

import colorsys
import os
import struct

# "Dark V5", pair by pair in block order: entry number (n: numeric entry, id 0xNNFFFF) and value.
DARK_V5 = [
    ("F0", "0xFF2F2F2F"),
    ("F1", "0xFF089EFD"),
    ("F2", "0xFF999999"),
    ("F3", "0xFFFFFFFF"),
    ("F4", "0xFFFFFFFF"),
    ("F5", "0xFFAAAAAA"),
    ("F6", "link F0"),
    ("F7", "link F1 darkened 78"),
    ("F8", "link F2"),
    ("F9", "link F3"),
    ("FA", "link F4"),
    ("FB", "link F5"),
    ("FC", "link F1"),
    ("FD", "0xFF104372"),
    ("FE", "0xFFFFFFFF"),
    ("FF", "0xFFCCCCCC"),
    ("E4", "0xFF404040"),
    ("E5", "0xFF0070C0"),
    ("E6", "link F3"),
    ("E7", "0xFFC8C8C8"),
    ("87n", "5"),
    ("88", "0x20FFFFFF"),
    ("E0", "link F0 darkened 78"),
    ("E1", "link F1"),
    ("E2", "0xFFE6E6E6"),
    ("E3", "0xFF000000"),
    ("EEn", "1"),
    ("EFn", "3"),
    ("E8", "link F0"),
    ("E9", "0xFFFFFFFF"),
    ("EA", "link F3"),
    ("EB", "0xFF000000"),
    ("EC", "link F0 lightened 52"),
    ("ED", "link F1"),
    ("B0", "0xFF606060"),
    ("B1", "0x30FFFFFF"),
    ("B2", "0xFFFFFFFF"),
    ("B4", "0xFF747474"),
    ("B5n", "0"),
    ("B3n", "4"),
    ("B6n", "0"),
    ("A0", "0xFFFFFFFF"),
    ("A1", "link F1"),
    ("A3", "link F0 lightened 52"),
    ("AE", "0xFFED4B4B"),
    ("AF", "0xFF0070D3"),
    ("BB", "link F0"),
    ("BC", "link B2"),
    ("BD", "link F1"),
    ("BE", "link BC"),
    ("BF", "link B2 darkened 78"),
    ("C0", "link F1"),
    ("C2", "link F4"),
    ("C4", "0xFF808080"),
    ("C5n", "0"),
    ("C3n", "4"),
    ("C6n", "1"),
    ("80", "link F0 lightened 26"),
    ("81", "link 80 lightened 78"),
    ("82", "link 81"),
    ("83", "link 80 lightened 130"),
    ("84n", "0"),
    ("85n", "2"),
    ("86", "link 80 darkened 104"),
    ("20", "link F0"),
    ("21", "0x28FFFFFF"),
    ("22", "0x40FFFFFF"),
    ("23", "link 20 lightened 13"),
    ("24", "link 2F"),
    ("25", "0xFF506150"),
    ("26", "link 25 lightened 13"),
    ("27", "link 25"),
    ("28", "link 26"),
    ("29", "0x35A0E8BE"),
    ("4C", "0xFFFFD000"),
    ("4D", "0xFF3A7C51"),
    ("1A", "0x40089EFD"),
    ("1B", "0xFF089EFD"),
    ("0A", "0x72089EFD"),
    ("0B", "0xA45C97BC"),
    ("0C", "0x36A7B0FF"),
    ("0D", "0xFF2C465A"),
    ("0E", "0xFFC8C8C8"),
    ("0F", "0xFFFFFFFF"),
    ("2E", "0xFF000000"),
    ("2F", "0xFFFFFFFF"),
    ("2A", "0xFFF1AD63"),
    ("2B", "0xFF46AA64"),
    ("2C", "0xFF63AAF1"),
    ("2D", "0xFFF16363"),
    ("02", "link 20"),
    ("03", "0xFF6FB4E0"),
    ("04", "0xFF4F7F9E"),
    ("05", "0xFFFFFFFF"),
    ("06", "0xFF000000"),
    ("07", "0xFFAAAAAA"),
    ("08", "0xFF333333"),
    ("09", "0xFFAAAAAA"),
    ("1C", "link 03"),
    ("1D", "link 09"),
    ("40", "0xFFFFFFFF"),
    ("4A", "0xFF000000"),
    ("41", "0xFFFF2020"),
    ("42", "0xFF91A6FF"),
    ("43", "0xFFAAAAAA"),
    ("44", "0xFFFFFFFF"),
    ("45", "0xFFAAAAAA"),
    ("46", "link 10"),
    ("47", "link 03"),
    ("48", "link 04"),
    ("49", "0xFFFF8080"),
    ("4B", "0x4FFFFFFF"),
    ("10", "link 20"),
    ("11", "link 10 lightened 52"),
    ("12", "link 11"),
    ("13", "0xFFB5B5B5"),
    ("14", "0xFFFFFFFF"),
    ("15", "0xFFFFFFFF"),
    ("16", "0xFF000000"),
    ("17", "0xFFAAAAAA"),
    ("18", "0xFF000000"),
    ("19", "0xFF339CDD"),
    ("1E", "link 16"),
    ("1F", "link E5"),
    ("37", "0xFFEEEEEE"),
    ("38", "0xFF606060"),
    ("30", "link F0 lightened 13"),
    ("31", "link 30"),
    ("32", "link F1 lightened 52"),
    ("33", "link 31 lightened 104"),
    ("34", "0xFF8EDFFF"),
    ("3A", "0xA0BEBEBE"),
    ("39n", "8"),
    ("3B", "0xFF089EFD"),
    ("3Cn", "2"),
    ("3Dn", "8"),
    ("57", "0xFFFFFFFF"),
    ("5Fn", "0"),
    ("60", "0xFFFFFFFF"),
    ("61", "0xFFFFFFFF"),
    ("64", "0xFFFFFFFF"),
    ("65", "0xFF00AAFF"),
    ("66", "0xFF0094FF"),
    ("67", "0xFF00DD94"),
    ("68", "0xFFFF7E7E"),
    ("69", "0xFF7EBBFF"),
    ("6A", "0xFF6DC663"),
    ("6B", "0xFFEACF00"),
    ("6C", "0xFFB87EFF"),
    ("6D", "0xFFFF7EE5"),
    ("6E", "0xFF2A8DA8"),
    ("6F", "0xFF67D3AC"),
    ("36", "link F1 opacity 130"),
    ("4E", "0xFF29B000"),
    ("4F", "0xFF8D8D8D"),
    ("3E", "0xFF089EFD"),
    ("35", "0x15FFFFFF"),
    ("97", "0xFFFFC459"),
]

THEMES = ["Dark V5", "Dark", "Dark With Orange", "Desert", "Ondrel Dark", "Windy 10", "OS Y Light",
          "Tavrel.Default", "Lirra.Default"]

# Rows that tell the themes apart, one value per theme in the order of THEMES (None: not in the theme).
TELLING = {
    "F0": ["0xFF2F2F2F", "0xFF3A3A3A", "0xFF3A3A3A", "0xFFE7E4D8", "0xFF2E3032", "0xFFF0F0F0", "0xFFEBEBEB", "0xFF2F2F2F", "0xFF2F2F2F"],
    "F1": ["0xFF089EFD", "0xFF089EFD", "0xFFFF8E00", "0xFF0B95FF", "0xFF3CBE27", "0xFF0B95FF", "0xFF1181FF", "0xFF089EFD", "0xFF089EFD"],
    "F3": ["0xFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFF", "0xFF000000", "0xFFFFFFFF", "0xFF000000", "0xFF000000", "0xFFFFFFFF", "0xFFFFFFFF"],
    "B0": ["0xFF606060", "link F0", "link F0", "0xFFF9F9F9", "0xFF636566", "0xFFE1E1E1", "0xFFFFFFFF", "0xFF606060", "0xFF606060"],
    "B2": ["0xFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFF", "0xFF000000", "0xFFFFFFFF", "0xFF000000", "0xFF000000", "0xFFFFFFFF", "0xFFFFFFFF"],
    "A0": ["0xFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFF", "0xFF000000", "0xFFFFFFFF", "0xFF000000", "0xFF000000", "0xFFFFFFFF", "0xFFFFFFFF"],
    "E5": ["0xFF0070C0", "0xFF0070C0", "link F1", "link F1 lightened 78", "link F1", "link F1 lightened 78", "link F1 lightened 130", "0xFF0070C0", "0xFF0070C0"],
    "FD": ["0xFF104372", "0xFF076AFF", "0xFF076AFF", "0xFF91CCEA", "0xFF076AFF", "0xFF91CCEA", "0xFF91CCEA", "0xFF104372", "0xFF104372"],
    "B5n": ["0", "1", "1", "1", "1", "1", "1", "0", "0"],
    "B3n": ["4", "4", "4", "4", "4", "0", "5", "4", "4"],
    "B6n": ["0", "1", "1", "1", "0", "0", "0", "0", "0"],
    "20": ["link F0", "link F0", "link F0", "0xFFFFFDF8", "link F0", "0xFFFFFFFF", "0xFFFFFFFF", "link F0", "link 10"],
    "30": ["link F0 lightened 13", "link F0 lightened 26", "link F0 lightened 26", "link F0", "link F0 lightened 26", "link F0", "link F0", "0xFF7FC5FF", None],
}

# Entries the 152-pair themes leave out of the "Dark V5" order.
NOT_IN_DARK = {"B1", "AE", "AF", "24", "35", "97"}
# The toolkit's own entry numbers (the rest of "Dark V5" belongs to the song editor and the melody editor).
TOOLKIT = ("F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF E4 E5 E6 E7 87 88 E0 E1 E2 E3 EE EF E8 E9 EA "
           "EB EC ED B0 B1 B2 B4 B5 B3 B6 A0 A1 A3 AE AF BB BC BD BE BF C0 C2 C4 C5 C3 C6 80 81 82 83 84 85 "
           "86 3B 3C 3D").split()
MELODY = "60 61 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F".split()

OPERATIONS = {"lightened": 0x100, "darkened": 0x200, "opacity": 0x300}


def entry_id(name):
    number = int(name.rstrip("n"), 16)
    return number << 16 | (0xFFFF if name.endswith("n") else 0)


def encode(text):
    words = text.split()
    if words[0] == "link":
        token = int(words[1], 16) << 16
        if len(words) == 4:
            token |= OPERATIONS[words[2]] | int(words[3])
        return token
    return int(text, 0)


def kind(text):
    if text.startswith("link"):
        return "link"
    return "colour" if text.startswith("0x") else "number"


def argb(value):
    return (value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


def pack(a, r, g, b):
    clamp = lambda c: max(0, min(255, int(round(c))))
    return "0x%02X%02X%02X%02X" % (clamp(a), clamp(r), clamp(g), clamp(b))


def recolour(text, rule):
    """Applies a colour rule to literal colours; links and numbers keep their kind and value."""
    if kind(text) != "colour":
        return text
    a, r, g, b = argb(int(text, 16))
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    return rule(a, r, g, b, h, s, v)


def slightly_lighter(a, r, g, b, h, s, v):
    if s < 0.12 and v < 0.5:
        return pack(a, r + 11, g + 11, b + 11)
    return pack(a, r, g, b)


def orange_accents(a, r, g, b, h, s, v):
    base = slightly_lighter(a, r, g, b, h, s, v)
    if s > 0.45 and 0.50 < h < 0.70:
        nr, ng, nb = colorsys.hsv_to_rgb(0.093, s, v)
        return pack(a, nr * 255, ng * 255, nb * 255)
    return base


def light_turn(tint):
    """Greys turn over (dark becomes light); white overlays become black ones; accents stay."""

    def rule(a, r, g, b, h, s, v):
        if s < 0.15:
            if a < 0xFF and v > 0.9:
                return pack(a, 0, 0, 0)
            grey = 255 - (r + g + b) / 3
            return pack(a, grey + tint[0], grey + tint[1], grey + tint[2])
        if v > 0.85 and s < 0.5:
            return pack(a, r * 0.7, g * 0.7, b * 0.7)
        return pack(a, r, g, b)

    return rule


def green_slate(a, r, g, b, h, s, v):
    if s < 0.12:
        return pack(a, r - 1, g + 1, b + 3)
    if s > 0.45 and 0.50 < h < 0.70:
        nr, ng, nb = colorsys.hsv_to_rgb(0.31, min(1.0, s * 0.85), v * 0.8)
        return pack(a, nr * 255, ng * 255, nb * 255)
    return pack(a, r, g, b)


def unchanged(a, r, g, b, h, s, v):
    return pack(a, r, g, b)


RULES = {
    "Dark": slightly_lighter,
    "Dark With Orange": orange_accents,
    "Desert": light_turn((4, 1, -8)),
    "Ondrel Dark": green_slate,
    "Windy 10": light_turn((0, 0, 0)),
    "OS Y Light": light_turn((-2, -1, 0)),
    "Tavrel.Default": unchanged,
    "Lirra.Default": unchanged,
}

# Ids that only the two older default themes carry: no panel registers them.
EXTRA = {"Tavrel.Default": [("01", "0xFF2A2A2A"), ("39", "0xFF5A5A5A")], "Lirra.Default": [("01", "0xFF2A2A2A")]}


def theme_rows(name):
    index = THEMES.index(name)
    names = [n for n, _ in DARK_V5]
    if name == "Dark V5":
        return list(DARK_V5)
    if name in ("Tavrel.Default", "Lirra.Default"):
        toolkit_left_out = {"AE", "AF"} | ({"3B", "3C", "3D"} if name == "Lirra.Default" else set())
        song_count = 39 if name == "Tavrel.Default" else 40
        # The song editor's rows: those that tell the theme apart, then the first others in block order.
        songs = [n for n in names if n.rstrip("n") not in TOOLKIT and n.rstrip("n") not in MELODY]
        told = [n for n in songs if n in TELLING and TELLING[n][index] is not None]
        rest = [n for n in songs if n not in TELLING][: song_count - len(told)]
        kept = set(told + rest)
        chosen = [n for n in names if (n.rstrip("n") in TOOLKIT and n.rstrip("n") not in toolkit_left_out) or n in kept]
    else:
        chosen = [n for n in names if n.rstrip("n") not in NOT_IN_DARK]
    values = dict(DARK_V5)
    rows = []
    for n in chosen:
        value = TELLING[n][index] if n in TELLING else recolour(values[n], RULES[name])
        rows.append((n, value))
    rows += EXTRA.get(name, [])
    return rows


def check(name, rows):
    counts = {"Dark V5": 158, "Tavrel.Default": 106, "Lirra.Default": 103}
    assert len(rows) == counts.get(name, 152), (name, len(rows))
    assert len({n for n, _ in rows}) == len(rows), name
    v5 = dict(DARK_V5)
    for n, value in rows:
        if n in TELLING or n not in v5:
            continue
        assert kind(value) == kind(v5[n]), (name, n, value)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name in THEMES:
        rows = theme_rows(name)
        check(name, rows)
        block = struct.pack("<I", 0x73633456)
        for n, value in rows:
            block += struct.pack("<II", entry_id(n), encode(value))
        with open(os.path.join(folder, name + ".vqTHEME"), "wb") as out:
            out.write(block)


if __name__ == "__main__":
    main()
