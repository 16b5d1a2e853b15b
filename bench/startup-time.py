#!/usr/bin/python3
"""Launch to the window a user waits for, as a user starts the standalone program on a machine with no sound
card and no MIDI ports: a virtual X server, ALSA's null device as "default", a fresh data folder (default
settings, the bundled libraries and sound font). Each run is timed from the spawn to the line the program
writes once the main window has shown its first frame of the Composition page (the window's title and page as
they appear under the X server), and, beside it, to the last line of the splash ("Setting up user
interface..."); the program is then told to quit. Prints every run, then the median and the worst of each
(goal for the window: under 400 ms, Release, idle machine).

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

SPLASH_DONE = b"startup: Setting up user interface...|"
WINDOW_SHOWN = b"startup: Window shown|"


def free_display():
    for number in range(140, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    raise SystemExit("no free X display number")


def time_one(program, env):
    """Milliseconds from the spawn to the splash's last line and to the first frame shown."""
    started = time.monotonic()
    process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seen = b""
    splash = None
    shown = None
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
            now = (time.monotonic() - started) * 1000.0
            if splash is None and SPLASH_DONE in seen:
                splash = now
            if WINDOW_SHOWN in seen:
                shown = now
                break
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
    if splash is None or shown is None:
        sys.stderr.write(seen.decode(errors="replace"))
        raise SystemExit("the program never showed its window")
    return splash, shown


def summary(label, figures, goal):
    return (f"{label}, median of {len(figures)}: {statistics.median(figures):.0f} ms, worst {max(figures):.0f} ms"
            f" ({goal})")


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
            splashes = []
            windows = []
            for run in range(runs):
                root = os.path.join(scratch, f"root{run}")
                os.makedirs(root)
                env = dict(os.environ, DISPLAY=f":{display}", ALSA_CONFIG_PATH=alsa, VELQUOR_DATA_ROOT=root)
                env.pop("VELQUOR_BUNDLED_DATA", None)
                splash, shown = time_one(program, env)
                splashes.append(splash)
                windows.append(shown)
                print(f"run {run + 1}: splash done {splash:.0f} ms, window shown {shown:.0f} ms")
            print(summary("launch to the window shown", windows, "goal: under 400 ms"))
            print(summary("launch to the splash's last line", splashes, "goal: under 300 ms"))
            print(f"load average while measured: {os.getloadavg()[0]:.1f}")
        finally:
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    main()
