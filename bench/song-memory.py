#!/usr/bin/python3
"""Peak memory of the standalone program with a long song open, beside the fluidsynth program playing a MIDI
file of the same size with the same sound font, on a machine with no sound card (a virtual X server, ALSA's
null device as "default", a fresh data folder per run).

The song is the composition benchmark's (200 bars of 4/4, 16 tracks, eight notes a bar on every track,
`BM_CompositionSave` keeps it where VQ_COMPOSITION_BENCH_KEEP says). The program opens it from its command
line; its peak resident memory (VmHWM) is read once the song is open and the window has drawn for
SETTLE_SECONDS, before it is told to quit. fluidsynth plays a MIDI file of 200 bars and 16 tracks of eight
notes a bar (General MIDI programs, the drums on channel 10), written here with mido, for as long; its peak is
read then. Prints every run and the medians (goal: the program at most twice fluidsynth's peak).

    bench/song-memory.py [path/to/Velquor_x64] [path/to/velquor_bench] [runs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

from first_start import first_start_machine, fresh_environment, run_until, status_kb

FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
SETTLE_SECONDS = 10.0
READY = b"startup: Setting up user interface...|"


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


def program_peak(program, song, env):
    """The program's figures (kB) SETTLE_SECONDS after its ready line, and the share of a processor it took."""
    ready = None

    def step(seen, process, elapsed):
        nonlocal ready
        if ready is None and READY in seen:
            ready = (elapsed, cpu_seconds(process.pid))
        if ready is None or elapsed - ready[0] < SETTLE_SECONDS:
            return None
        return status_kb(process.pid), (cpu_seconds(process.pid) - ready[1]) / (elapsed - ready[0])

    answer, seen = run_until(program, env, step, 0.2, arguments=(song,))
    if answer is None:
        sys.stderr.write(seen.decode(errors="replace"))
        raise SystemExit("the program never reached its ready line")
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
        peaks, peer_peaks = [], []
        for run in range(runs):
            figures, busy = program_peak(program, composition, fresh_environment(scratch, run, alsa, display))
            peaks.append(figures["VmHWM"])
            line = (f"run {run + 1}: the program with the song open: peak {mb(peaks[-1]):.1f} MB (data "
                    f"{mb(figures.get('RssAnon', 0)):.1f} MB, mapped files {mb(figures.get('RssFile', 0)):.1f} MB),"
                    f" {busy * 100:.0f} % of a processor meanwhile")
            if peer:
                peer_peaks.append(fluidsynth_peak(midi, dict(os.environ, ALSA_CONFIG_PATH=alsa)))
                line += f"; fluidsynth playing {mb(peer_peaks[-1]):.1f} MB"
            print(line, flush=True)
    median = statistics.median(peaks)
    print(f"the program with the song open, median of {runs}: peak {mb(median):.1f} MB")
    if peer:
        peer_median = statistics.median(peer_peaks)
        print(f"fluidsynth playing a file of the same size, median of {runs}: peak {mb(peer_median):.1f} MB; the "
              f"program takes {median / peer_median:.2f}x (goal: at most 2x)")
    else:
        print("fluidsynth or its General MIDI font is not installed: no peer figure")


if __name__ == "__main__":
    main()
