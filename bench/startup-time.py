#!/usr/bin/python3
"""Launch to ready of the standalone program, as a user starts it on a machine with no sound card and no MIDI
ports: a virtual X server, ALSA's null device as "default", a fresh data folder (default settings, the bundled
libraries and sound font). Each run is timed from the spawn to the last line start-up writes before the editor
takes over; the program is then told to quit. Prints every run and the median (goal: under 300 ms, Release).

    bench/startup-time.py [path/to/Velquor_x64] [runs]
"""
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

READY = b"startup: Setting up user interface...|"


def free_display():
    for number in range(140, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    raise SystemExit("no free X display number")


def time_one(program, env):
    started = time.monotonic()
    process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seen = b""
    ready = None
    try:
        while time.monotonic() - started < 60:
            readable, _, _ = select.select([process.stdout], [], [], 1.0)
            if not readable:
                if process.poll() is not None:
                    break
                continue
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            seen += chunk
            if READY in seen:
                ready = (time.monotonic() - started) * 1000.0
                break
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
    if ready is None:
        sys.stderr.write(seen.decode(errors="replace"))
        raise SystemExit("the program never reached its ready line")
    return ready


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build-bench", "standalone",
                                                                  "Velquor_x64")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    if not os.access(program, os.X_OK):
        raise SystemExit(f"cannot run {program}: build it first (make bench builds build-bench)")
    with tempfile.TemporaryDirectory(prefix="vq-startup-") as scratch:
        alsa = os.path.join(scratch, "asoundrc")
        with open(alsa, "w") as out:
            out.write('pcm.null { type null }\npcm.!default { type plug slave.pcm "null" }\n')
        display = free_display()
        xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                    break
                time.sleep(0.05)
            figures = []
            for run in range(runs):
                root = os.path.join(scratch, f"root{run}")
                os.makedirs(root)
                env = dict(os.environ, DISPLAY=f":{display}", ALSA_CONFIG_PATH=alsa, VELQUOR_DATA_ROOT=root)
                env.pop("VELQUOR_BUNDLED_DATA", None)
                figures.append(time_one(program, env))
                print(f"run {run + 1}: {figures[-1]:.0f} ms")
            print(f"launch to ready, median of {runs}: {statistics.median(figures):.0f} ms (goal: under 300 ms)")
        finally:
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    main()
