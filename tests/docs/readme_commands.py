#!/usr/bin/python3
"""Checks that the runnable commands of the README and of docs/*.md run as written.

Every fenced block opened with ```sh runnable is read line by line (a line's "# ..." comment is dropped, "\"
continues it). Each command is checked the way that is safe inside ctest:

- `make <target> [VAR=value ...]` runs as `make -n`: make reads the Makefile, resolves the target and its
  variables and prints what it would do, without running the recipes. Running the recipes here would build
  the very build folder ctest is running from (and `make test` would start ctest again inside itself), and
  `make docs-images` would rewrite committed files: those belong to CI and to the developer, not to a test.
- Commands named in QUICK (read-only, instant) are run for real, in a scratch HOME.
- Any other line must parse as shell (bash -n) and name a program that exists: on PATH, or a file of the
  checkout such as scripts/install-vst3.

A failure names the file and line. Usage: readme_commands.py <source dir>
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

QUICK = {"ls", "echo", "printenv", "test", "true", "cat"}
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")


def runnable_lines(readme):
    lines = []
    inside = False
    pending = ""
    pending_at = 0
    with open(readme, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            stripped = line.strip()
            if not inside:
                if re.match(r"^```sh\s+runnable\s*$", stripped):
                    inside = True
                continue
            if stripped.startswith("```"):
                inside = False
                continue
            text = line.rstrip("\n")
            if not pending:
                pending_at = number
            if text.rstrip().endswith("\\"):
                pending += text.rstrip()[:-1] + " "
                continue
            command = (pending + text).strip()
            pending = ""
            words = shlex.split(command, comments=True)
            if words:
                lines.append((pending_at, command, words))
    if inside:
        raise SystemExit(f"{readme}: a runnable block is not closed")
    return lines


def check(source, number, command, words, home):
    env_words = []
    while words and ASSIGNMENT.match(words[0]):
        env_words.append(words.pop(0))
    if not words:
        return None
    env = dict(os.environ, HOME=home)
    # Under `make test` the outer make's job-server settings would reach the inner make.
    for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL"):
        env.pop(name, None)
    for word in env_words:
        name, value = word.split("=", 1)
        env[name] = os.path.expanduser(value)
    program = words[0]
    if program == "make":
        result = subprocess.run(["make", "-n", "-C", source] + words[1:], env=env, capture_output=True,
                                text=True, timeout=120)
        if result.returncode != 0:
            return f"make -n {' '.join(words[1:])} failed: {result.stderr.strip()}"
        return None
    if program in QUICK:
        result = subprocess.run(["bash", "-c", command], cwd=source, env=env, capture_output=True, text=True,
                                timeout=30)
        if result.returncode != 0:
            return f"exit code {result.returncode}: {result.stderr.strip()}"
        return None
    syntax = subprocess.run(["bash", "-n", "-c", command], capture_output=True, text=True)
    if syntax.returncode != 0:
        return f"does not parse: {syntax.stderr.strip()}"
    if "/" in program:
        if not os.access(os.path.join(source, program), os.X_OK):
            return f"{program} is not an executable file of the checkout"
    elif shutil.which(program) is None:
        return f"{program} is not on PATH"
    return None


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    documents = ["README.md"]
    docs = os.path.join(source, "docs")
    if os.path.isdir(docs):
        documents += sorted("docs/" + name for name in os.listdir(docs) if name.endswith(".md"))
    failures = 0
    with tempfile.TemporaryDirectory(prefix="vq-readme-") as home:
        for document in documents:
            lines = runnable_lines(os.path.join(source, document))
            if document == "README.md" and not lines:
                print(f"{document}: no ```sh runnable block")
                failures += 1
            for number, command, words in lines:
                problem = check(source, number, command, list(words), home)
                status = "ok" if problem is None else "FAILED: " + problem
                print(f"{document}:{number}: {command}: {status}")
                failures += problem is not None
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
