#!/usr/bin/python3
"""Peak memory of the standalone program playing a long song, beside the fluidsynth program playing a MIDI file
of the same size with the same sound font, on a machine with no sound card (a virtual X server, ALSA's null
device as "default", a fresh data folder per run).

The song is the composition benchmark's (200 bars of 4/4, 16 tracks, eight notes a bar on every track,
`BM_CompositionSave` keeps it where VQ_COMPOSITION_BENCH_KEEP says). Each run starts the program once in its
fresh data folder (the first start's own work done), then as a user usually starts it, with the song on its
command line. Its peak resident memory (VmHWM) is read once the song is open and the window has drawn for
SETTLE_SECONDS; then Space starts playback in the window, and once the window's picture shows the song moving
the peak is read again after SETTLE_SECONDS of playing, before the program is told to quit. fluidsynth plays a
MIDI file of 200 bars and 16 tracks of eight notes a bar (General MIDI programs, the drums on channel 10),
written here with mido, for as long; its peak is read then. Prints every run and the medians (goal: the program
playing at most twice fluidsynth's peak).

    bench/song-memory.py [path/to/Velquor_x64] [path/to/velquor_bench] [runs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

from first_start import (READY, first_start_machine, fresh_environment, main_window, make_usual, press_play,
                         run_until, status_kb, window_moves)

FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
SETTLE_SECONDS = 10.0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def write_composition(bench, path):
    env = dict(os.environ, VQ_COMPOSITION_BENCH_KEEP=path)
    subprocess.run([bench, "--benchmark_filter=^BM_CompositionSave$", "--benchmark_min_time=0.01"], env=env,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(path):
        raise SystemExit(f"{bench} kept no composition at {path}")


def write_midi(path):
    import mido

    song = mido.MidiFile(ticks_per_beat=480)
    for track_index in range(16):
        track = mido.MidiTrack()
        song.tracks.append(track)
        channel = 9 if track_index == 9 else track_index
        if track_index == 0:
            track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
        if channel != 9:
            track.append(mido.Message("program_change", channel=channel, program=track_index * 8, time=0))
        note = 36 + (track_index * 5) % 48
        for _ in range(200 * 8):
            track.append(mido.Message("note_on", channel=channel, note=note, velocity=90, time=0))
            track.append(mido.Message("note_off", channel=channel, note=note, velocity=0, time=240))
    song.save(path)


def program_peaks(program, song, env):
    """The program's figures (kB) with the song open and then playing, SETTLE_SECONDS into each, and the share
    of a processor it took in each."""
    make_usual(program, env)
    marks = {}

    def step(seen, process, elapsed):
        if "ready" not in marks:
            if READY in seen:
                marks["ready"] = (elapsed, cpu_seconds(process.pid))
            return None
        if "open" not in marks:
            since, cpu = marks["ready"]
            if elapsed - since < SETTLE_SECONDS:
                return None
            window = main_window(env)
            if window is None:
                return "the program's window did not show"
            marks["open"] = (status_kb(process.pid), (cpu_seconds(process.pid) - cpu) / (elapsed - since))
            press_play(env, window)
            if not window_moves(env, window, 1.0):
                return "Space did not start playback in the window"
            marks["playing"] = (time.monotonic(), cpu_seconds(process.pid))
            return None
        since, cpu = marks["playing"]
        now = time.monotonic()
        if now - since < SETTLE_SECONDS:
            return None
        return marks["open"], (status_kb(process.pid), (cpu_seconds(process.pid) - cpu) / (now - since))

    answer, seen = run_until(program, env, step, 0.2, arguments=(song,))
    if not isinstance(answer, tuple):
        sys.stderr.write(seen.decode(errors="replace"))
        raise SystemExit(answer or "the program never reached its ready line")
    return answer


def fluidsynth_peak(song, env):
    process = subprocess.Popen(["fluidsynth", "-n", "-i", "-q", "-a", "alsa", "-g", "0.5", FONT, song],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(SETTLE_SECONDS)
        return status_kb(process.pid)["VmHWM"]
    finally:
        process.kill()
        process.wait()


def mb(kb):
    return kb / 1024.0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "build-bench")
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(build, "standalone", "Velquor_x64")
    bench = sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "bench", "velquor_bench")
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    for needed in (program, bench):
        if not os.access(needed, os.X_OK):
            raise SystemExit(f"cannot run {needed}: build it first (make bench builds build-bench)")
    peer = shutil.which("fluidsynth") is not None and os.path.exists(FONT)
    with first_start_machine("vq-song-memory-") as (scratch, alsa, display):
        composition = os.path.join(scratch, "long.vqCOMP")
        write_composition(bench, composition)
        midi = os.path.join(scratch, "long.mid")
        if peer:
            write_midi(midi)
        open_peaks, peaks, peer_peaks = [], [], []
        for run in range(runs):
            (opened, opened_busy), (playing, busy) = program_peaks(
                program, composition, fresh_environment(scratch, run, alsa, display))
            open_peaks.append(opened["VmHWM"])
            peaks.append(playing["VmHWM"])
            line = (f"run {run + 1}: the program with the song open: peak {mb(open_peaks[-1]):.1f} MB, "
                    f"{opened_busy * 100:.0f} % of a processor; playing it: peak {mb(peaks[-1]):.1f} MB (data "
                    f"{mb(playing.get('RssAnon', 0)):.1f} MB, mapped files {mb(playing.get('RssFile', 0)):.1f} MB),"
                    f" {busy * 100:.0f} % of a processor")
            if peer:
                peer_peaks.append(fluidsynth_peak(midi, dict(os.environ, ALSA_CONFIG_PATH=alsa)))
                line += f"; fluidsynth playing {mb(peer_peaks[-1]):.1f} MB"
            print(line, flush=True)
    median = statistics.median(peaks)
    print(f"the program, median of {runs}: peak {mb(statistics.median(open_peaks)):.1f} MB with the song open, "
          f"{mb(median):.1f} MB playing it")
    if peer:
        peer_median = statistics.median(peer_peaks)
        print(f"fluidsynth playing a file of the same size, median of {runs}: peak {mb(peer_median):.1f} MB; the "
              f"program playing takes {median / peer_median:.2f}x (goal: at most 2x)")
    else:
        print("fluidsynth or its General MIDI font is not installed: no peer figure")


if __name__ == "__main__":
    main()
