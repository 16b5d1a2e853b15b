#!/usr/bin/python3
"""The engine's floors include downward only: every file below one of the engine's top folders includes
headers of its own folder and of the folders its library is built on (the DEPENDS of vq_library in the
folders' CMakeLists.txt, followed through), never of a floor above it, nor of ui/, editor/, plugin/ or
standalone/. A folder nested in a floor (library/loader once was) counts as that floor: what it needs from
above moves above, or is handed down through an interface the upper floor installs.

Usage: engine_floors.py SOURCE_ROOT
"""

import os
import re
import sys

# The floors checked, by top folder. platform/ is left out: its layers for the window kit and the devices sit
# beside framework/ by design (the design notes' table).
ENGINE = ["framework", "library", "theory", "model", "fileio", "generate", "loader", "playback", "ai"]
ABOVE = ["ui", "editor", "plugin", "standalone"]
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"/]+)/[^"]+"')


def libraries(root):
    """name -> list of vq_ libraries it depends on, from every vq_library call."""
    found = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build") and d != "tests"]
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt")) as f:
            text = f.read()
        for call in re.finditer(r"vq_library\((\w+)([^)]*)\)", text):
            words = call.group(2).split()
            deps = []
            if "DEPENDS" in words:
                for word in words[words.index("DEPENDS") + 1:]:
                    if word == "EXCLUDE":
                        break
                    if word.startswith("vq_"):
                        deps.append(word[3:])
            found[call.group(1)] = deps
    return found


def top_folders_below(name, found, seen=None):
    seen = set() if seen is None else seen
    if name in seen:
        return set()
    seen.add(name)
    tops = {name.split("_")[0]}
    for dep in found.get(name, []):
        tops |= top_folders_below(dep, found, seen)
    return tops


def main():
    root = sys.argv[1]
    found = libraries(root)
    wrong = []
    for floor in ENGINE:
        if floor not in found:
            continue
        allowed = top_folders_below(floor, found)
        refused = set(ENGINE + ABOVE) - allowed
        for folder, _, files in os.walk(os.path.join(root, floor)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.join(folder, name)
                with open(path, errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if match and match.group(1) in refused:
                            wrong.append("{}:{}: {} includes {}".format(os.path.relpath(path, root), number,
                                                                       floor, line.strip()))
    if wrong:
        print("Includes that run upward in the engine:")
        print("\n".join(wrong))
        return 1
    print("every engine floor includes downward only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
