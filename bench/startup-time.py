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
import statistics
import sys

from first_start import READY as SPLASH_DONE, first_start_machine, fresh_environment, run_until

WINDOW_SHOWN = b"startup: Window shown|"


def time_one(program, env):
    """Milliseconds from the spawn to the splash's last line and to the first frame shown."""
    splash = None

    def step(seen, _process, elapsed):
        nonlocal splash
        if splash is None and SPLASH_DONE in seen:
            splash = elapsed * 1000.0
        return elapsed * 1000.0 if WINDOW_SHOWN in seen else None

    shown, seen = run_until(program, env, step, 1.0)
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
    with first_start_machine("vq-startup-") as (scratch, alsa, display):
        splashes = []
        windows = []
        for run in range(runs):
            splash, shown = time_one(program, fresh_environment(scratch, run, alsa, display))
            splashes.append(splash)
            windows.append(shown)
            print(f"run {run + 1}: splash done {splash:.0f} ms, window shown {shown:.0f} ms")
        print(summary("launch to the window shown", windows, "goal: under 400 ms"))
        print(summary("launch to the splash's last line", splashes, "goal: under 300 ms"))
        print(f"load average while measured: {os.getloadavg()[0]:.1f}")

if __name__ == "__main__":
    main()
