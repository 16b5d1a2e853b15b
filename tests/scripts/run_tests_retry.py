#!/usr/bin/python3
"""make test's runner (scripts/run-tests) against a small ctest folder of its own: a failed test labelled
"peer" runs once more and passes the run when it passes then, any other failure counts at once (a flaky
test of our own must not pass unseen), and every first failure is listed at the end of the run.

Usage: run_tests_retry.py SOURCE_ROOT
"""

import os
import subprocess
import sys
import tempfile

# Each test counts its runs in a file of its own and fails on the runs listed.
TEST_BODY = 'n=$(cat {count} 2>/dev/null || echo 0); n=$((n+1)); echo $n > {count}; case " {fail} " in *" $n "*) exit 1;; esac; exit 0'


def make_folder(folder, tests):
    """tests: (name, failing runs, peer) per test."""
    lines = []
    for name, failing, peer in tests:
        count = os.path.join(folder, name + ".count")
        body = TEST_BODY.format(count=count, fail=" ".join(str(n) for n in failing))
        lines.append('add_test({} "/bin/sh" "-c" "{}")'.format(name, body.replace('"', '\\"')))
        if peer:
            lines.append("set_tests_properties({} PROPERTIES LABELS peer)".format(name))
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as out:
        out.write("\n".join(lines) + "\n")


def runs_of(folder, name):
    with open(os.path.join(folder, name + ".count")) as f:
        return int(f.read().strip())


def run(root, tests):
    folder = tempfile.mkdtemp(prefix="vq-run-tests-")
    make_folder(folder, tests)
    done = subprocess.run([os.path.join(root, "scripts", "run-tests"), "2"], cwd=folder,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return folder, done.returncode, done.stdout


def section(output, title):
    """The indented lines after the line starting with title."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(title):
            found = []
            for rest in lines[i + 1:]:
                if not rest.startswith("  "):
                    break
                found.append(rest.strip())
            return found
    return None


def main():
    root = sys.argv[1]
    failures = []

    def expect(condition, what, output):
        if not condition:
            failures.append(what + "\n--- runner output ---\n" + output)

    # A peer that misses its moment once: run again, the run passes, the first failure is still listed.
    folder, code, output = run(root, [("PeerOnce", [1], True), ("Steady", [], False)])
    expect(code == 0, "a peer test that passes the second time passes the run", output)
    expect(runs_of(folder, "PeerOnce") == 2, "the failed peer test ran once more", output)
    expect(runs_of(folder, "Steady") == 1, "a passing test runs once", output)
    expect(section(output, "First failures") == ["PeerOnce (peer)"], "the peer's first failure is listed", output)

    # A test of our own that fails once: no second run, the run fails and names it; a peer failing twice
    # fails too.
    folder, code, output = run(root, [("OwnOnce", [1], False), ("PeerTwice", [1, 2], True),
                                      ("PeerOnce", [1], True)])
    expect(code != 0, "a failure of a test that is not a peer fails the run", output)
    expect(runs_of(folder, "OwnOnce") == 1, "a test that is not a peer is not run again", output)
    expect(runs_of(folder, "PeerTwice") == 2 and runs_of(folder, "PeerOnce") == 2,
           "every failed peer test runs once more", output)
    expect(sorted(section(output, "First failures") or []) ==
           ["OwnOnce", "PeerOnce (peer)", "PeerTwice (peer)"], "every first failure is listed", output)
    expect(sorted(section(output, "Failed") or []) == ["OwnOnce", "PeerTwice"],
           "the failures that count are listed", output)

    if failures:
        print("\n\n".join(failures))
        return 1
    print("the runner retries peers only and lists every first failure")
    return 0


if __name__ == "__main__":
    sys.exit(main())
