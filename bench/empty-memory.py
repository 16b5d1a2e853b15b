#!/usr/bin/python3
"""Peak memory of the standalone program with an empty song beside the fluidsynth program playing a short file
with the same sound font, as a user starts both on a machine with no sound card: a virtual X server, ALSA's
null device as "default", a fresh data folder (default settings, the bundled libraries and sound font).

The program runs until its start-up is over and its window has drawn for a while; its peak resident memory
(VmHWM) is read before it is told to quit, with what of it is the program's own data (anonymous) and what is
mapped files (code). fluidsynth plays a two-second file of a few notes through ALSA's null device with the
General MIDI font the program plays; its peak is read as it ends. Prints every run and the medians (goals: the
empty program at most 60 MB, and at most twice fluidsynth's peak).

    bench/empty-memory.py [path/to/Velquor_x64] [runs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

from first_start import READY, first_start_machine, fresh_environment, run_until, status_kb

FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
SETTLE_SECONDS = 3.0


def program_peak(program, env):
    """The program's figures (kB) once start-up is over and the window has drawn for SETTLE_SECONDS."""
    ready = None

    def step(seen, process, elapsed):
        nonlocal ready
        if ready is None and READY in seen:
            ready = elapsed
        return status_kb(process.pid) if ready is not None and elapsed - ready >= SETTLE_SECONDS else None

    figures, seen = run_until(program, env, step, 0.2)
    if figures is None:
        sys.stderr.write(seen.decode(errors="replace"))
        raise SystemExit("the program never reached its ready line")
    return figures


def write_short_file(path):
    """Two seconds of a chord and a drum beat, written as a standard MIDI file without any library."""
    def var_len(value):
        out = [value & 0x7F]
        value >>= 7
        while value:
            out.insert(0, (value & 0x7F) | 0x80)
            value >>= 7
        return bytes(out)

    events = bytearray()
    events += var_len(0) + bytes([0xC0, 0])
    for note in (60, 64, 67):
        events += var_len(0) + bytes([0x90, note, 100])
    events += var_len(0) + bytes([0x99, 36, 100])
    events += var_len(960) + bytes([0x89, 36, 0])
    for note in (60, 64, 67):
        events += var_len(0) + bytes([0x80, note, 0])
    events += var_len(0) + bytes([0xFF, 0x2F, 0])
    with open(path, "wb") as out:
        out.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big") +
                  (480).to_bytes(2, "big"))
        out.write(b"MTrk" + len(events).to_bytes(4, "big") + bytes(events))


def fluidsynth_peak(song, env):
    """fluidsynth's peak (kB) playing the file through ALSA's null device, read just before it ends."""
    process = subprocess.Popen(["fluidsynth", "-n", "-i", "-q", "-a", "alsa", "-g", "0.5", FONT, song],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    try:
        while process.poll() is None:
            try:
                peak = max(peak, status_kb(process.pid).get("VmHWM", 0))
            except (FileNotFoundError, ProcessLookupError):
                break
            time.sleep(0.05)
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
    return peak


def mb(kb):
    return kb / 1024.0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build-bench", "standalone",
                                                                  "Velquor_x64")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    if not os.access(program, os.X_OK):
        raise SystemExit(f"cannot run {program}: build it first (make bench builds build-bench)")
    peer = shutil.which("fluidsynth") is not None and os.path.exists(FONT)
    with first_start_machine("vq-memory-") as (scratch, alsa, display):
        song = os.path.join(scratch, "short.mid")
        write_short_file(song)
        peaks, anon, files, peer_peaks = [], [], [], []
        for run in range(runs):
            figures = program_peak(program, fresh_environment(scratch, run, alsa, display))
            peaks.append(figures["VmHWM"])
            anon.append(figures.get("RssAnon", 0))
            files.append(figures.get("RssFile", 0))
            line = (f"run {run + 1}: empty program peak {mb(peaks[-1]):.1f} MB (data {mb(anon[-1]):.1f} MB, "
                    f"mapped files {mb(files[-1]):.1f} MB)")
            if peer:
                peer_peaks.append(fluidsynth_peak(song, dict(os.environ, ALSA_CONFIG_PATH=alsa)))
                line += f"; fluidsynth playing {mb(peer_peaks[-1]):.1f} MB"
            print(line, flush=True)
    median = statistics.median(peaks)
    print(f"empty program, median of {runs}: peak {mb(median):.1f} MB (data {mb(statistics.median(anon)):.1f} MB, "
          f"mapped files {mb(statistics.median(files)):.1f} MB; goal: at most 60 MB)")
    if peer:
        peer_median = statistics.median(peer_peaks)
        print(f"fluidsynth playing the short file, median of {runs}: peak {mb(peer_median):.1f} MB; "
              f"the empty program takes {median / peer_median:.2f}x (goal: at most 2x)")
    else:
        print("fluidsynth or its General MIDI font is not installed: no peer figure")


if __name__ == "__main__":
    main()
