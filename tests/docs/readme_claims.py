#!/usr/bin/python3
"""Checks the README's claims about the program against the checkout.

- Every picture it shows is a file under docs/images that a test renders from the program's first start: the
  picture's name is one that a test hands to its picture check together with "docs/images" (the newcomer's
  road renders them, and `make docs-images` writes them again).
- Every text it quotes from the program (a button's help, a menu command, a message, a bus or device name)
  is one the program's code holds, as a string literal; a quoted text that names a value of the user's
  ("default" as an ALSA device) is found the same way. A text the code writes with a printf field ('%s')
  matches with any value in the field's place. Quotes of other programs' texts are listed in FOREIGN, texts
  the program puts together from pieces in COMPOSED.

A failure names the line and the claim. Usage: readme_claims.py <source dir>
"""
import os
import re
import sys

# Texts the README quotes from other programs, which our code need not hold.
FOREIGN = set()
# Texts the program puts together from pieces (a name after its label, a bus's number before its channels):
# each piece must be a text of the code.
COMPOSED = {
    "MIDI Out 1": ["MIDI Out %d (%d-%d)"],
    "based on Default Major Scale Rules": [" based on", "Default Major Scale Rules"],
    "ALSA Error": ["ALSA", " Error"],
}
CODE_FOLDERS = ["ai", "editor", "fileio", "framework", "generate", "library", "model", "platform", "playback",
                "plugin", "standalone", "theory", "ui"]
PICTURE = re.compile(r"!\[[^\]]*\]\((docs/images/[^)\s]+\.png)\)")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def code_literals(source):
    """Every string literal of the program's code, with adjacent literals joined as the compiler joins them."""
    texts = []
    for folder in CODE_FOLDERS:
        for root, _, files in os.walk(os.path.join(source, folder)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                # Adjacent literals ("a" "b", across lines) are one text.
                text = re.sub(r'"\s*\n\s*"', "", text)
                text = re.sub(r'"\s+"', "", text)
                for match in LITERAL.finditer(text):
                    texts.append(match.group(1).replace('\\"', '"').replace("\\n", "\n"))
    return texts


def quoted_texts(readme):
    """The README's double-quoted texts with their line numbers, outside code blocks and code spans; quotes
    pair in order within a paragraph, so a text may wrap onto the next line."""
    found = []
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    inside_block = False
    paragraph = []
    for number, line in enumerate(lines + [""], 1):
        if line.strip().startswith("```"):
            inside_block = not inside_block
            continue
        if inside_block:
            continue
        if line.strip():
            paragraph.append((number, re.sub(r"`[^`]*`", "", line)))
            continue
        joined = ""
        starts = []
        for at, text in paragraph:
            starts.append((len(joined), at))
            joined += text + " "
        quotes = [i for i, c in enumerate(joined) if c == '"']
        for a, b in zip(quotes[0::2], quotes[1::2]):
            line_of = max(n for offset, n in starts if offset <= a)
            found.append((line_of, re.sub(r"\s+", " ", joined[a + 1:b]).strip()))
        paragraph = []
    return found


def held_by_code(text, literals):
    for literal in literals:
        flat = re.sub(r"\s+", " ", literal)
        if text in flat:
            return True
        if "%" in flat:
            # The whole quote is the literal with values in its fields, and the literal says something of its
            # own besides them.
            field = r"%(?:\.\d+)?\d*(?:l|ll|z)?[sdiuf]"
            if len(re.sub(field, "", flat).strip()) < 4:
                continue
            pattern = ".+".join(re.escape(part) for part in re.split(field, flat))
            if re.fullmatch(pattern, text):
                return True
    return False


def pictures_rendered(source):
    """The picture names that tests check against docs/images."""
    names = set()
    for root, _, files in os.walk(os.path.join(source, "tests")):
        for name in files:
            if not name.endswith(".cpp"):
                continue
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            if '"docs/images"' not in text:
                continue
            names.update(re.findall(r'matches\("([A-Za-z0-9_-]+)"\)', text))
    return names


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    readme = os.path.join(source, "README.md")
    failures = 0
    rendered = pictures_rendered(source)
    with open(readme, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            for picture in PICTURE.findall(line):
                name = os.path.splitext(os.path.basename(picture))[0]
                problem = None
                if not os.path.isfile(os.path.join(source, picture)):
                    problem = "is not in the checkout"
                elif name not in rendered:
                    problem = "is rendered by no test"
                print(f"README.md:{number}: picture {picture}: {'ok' if problem is None else 'FAILED: ' + problem}")
                failures += problem is not None
    literals = code_literals(source)
    for number, text in quoted_texts(readme):
        if text in FOREIGN:
            continue
        pieces = COMPOSED.get(text, [text])
        ok = all(held_by_code(piece, literals) or piece in literals for piece in pieces)
        print(f'README.md:{number}: "{text}": {"ok" if ok else "FAILED: no text of the program holds it"}')
        failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
