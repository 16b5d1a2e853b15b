#!/usr/bin/python3
"""Checks that every preference the editor, the standalone and the plug-in bind is read by the program.

A bound preference is a key of a Bind… call or a Binding member in the preference tables (TABLES). It is read
when its member or its key appears in the code (outside comments) anywhere but in its table and its settings
row. A settings page's row binds the member by its address or names the key; any other use there (a list
filtered by the value) is a read. What the program only stores stands in kStoredOnlyPreferences
(editor/StoredOnlyPreferences.h) with its reason; an entry there that is not bound, or that the code reads
after all, fails too.

Usage: bound_preferences_read.py <source dir>
"""
import os
import re
import sys

TABLES = ["editor/EditorPreferences.cpp", "editor/EditorPreferences.h", "standalone/StandaloneEditorKeys.h"]
STORED_ONLY = "editor/StoredOnlyPreferences.h"
SETTINGS_PAGES = ("editor/settings/", "standalone/settings/")
# The preference store's range list names keys to clamp them on load: no read.
KEY_LISTS = {"editor/EditorPreferencesStore.cpp"}
CODE_FOLDERS = ["ai", "editor", "fileio", "framework", "generate", "library", "model", "platform", "playback",
                "plugin", "standalone", "theory", "ui"]
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
BIND_CALL = re.compile(r'Bind\w+\(\s*this\s*,\s*&(\w+)(?:\[0\])?\s*,\s*[^,]+,\s*"(\w+)"')
BINDING_MEMBER = re.compile(r'Binding\s+\w+\s*\{\s*this\s*,\s*&(\w+)\s*,\s*"(\w+)"')
STORED_ENTRY = re.compile(r'\{\s*"(\w+)"\s*,\s*(\w+|"(?:[^"\\]|\\.)*")\s*\}')


def without_comments(text):
    # Literals first, so that a "//" inside one is no comment.
    out = []
    i = 0
    pattern = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|//[^\n]*|/\*.*?\*/', re.S)
    for match in pattern.finditer(text):
        out.append(text[i:match.start()])
        token = match.group(0)
        out.append(token if token[0] in "\"'" else " ")
        i = match.end()
    out.append(text[i:])
    return "".join(out)


def read_code(source):
    files = {}
    for folder in CODE_FOLDERS:
        for root, _, names in os.walk(os.path.join(source, folder)):
            for name in names:
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(root, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        files[os.path.relpath(path, source)] = without_comments(f.read())
    return files


def bound_keys(files):
    keys = {}
    for table in TABLES:
        text = files[table]
        for member, key in BIND_CALL.findall(text) + BINDING_MEMBER.findall(text):
            keys[key] = (member, table)
    return keys


def is_read(member, key, files):
    name = re.compile(r"\b" + re.escape(member) + r"\b")
    row = re.compile(r"&\s*(?:\w+\s*(?:\(\s*\))?\s*(?:\.|->|::)\s*)+" + re.escape(member) + r"\b")
    quoted = '"' + key + '"'
    for path, text in files.items():
        if path in TABLES or path == STORED_ONLY:
            continue
        code = LITERAL.sub('""', text)
        if path.startswith(SETTINGS_PAGES):
            code = row.sub(" ", code)
            if name.search(code):
                return True
            continue
        if name.search(code):
            return True
        if path not in KEY_LISTS and quoted in text:
            return True
    return False


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "."
    files = read_code(source)
    keys = bound_keys(files)
    stored = {}
    for key, reason in STORED_ENTRY.findall(files[STORED_ONLY]):
        stored[key] = reason
    failures = []
    for key, (member, table) in keys.items():
        read = is_read(member, key, files)
        if not read and key not in stored:
            failures.append("%s: \"%s\" is bound but read by nothing (give it its reader, or list it in %s "
                            "with the reason it is only stored)" % (table, key, STORED_ONLY))
        if read and key in stored:
            failures.append("%s: \"%s\" is read by the program: it is not stored only" % (STORED_ONLY, key))
    for key, reason in stored.items():
        if key not in keys:
            failures.append("%s: \"%s\" is no bound preference" % (STORED_ONLY, key))
        if reason in ('""', ""):
            failures.append("%s: \"%s\" has no reason" % (STORED_ONLY, key))
    for failure in failures:
        print(failure)
    if not failures:
        print("%d bound preferences: %d read, %d stored only" % (len(keys), len(keys) - len(stored), len(stored)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
