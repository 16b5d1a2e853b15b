"""What the start-up benchmarks share: a machine as a user's first start finds it (a virtual X server, ALSA's
null device as "default", a fresh data folder per run) and the program run until its output says enough."""
import contextlib
import os
import select
import signal
import subprocess
import tempfile
import time

# The start-up's last splash line: the window is being built from here on.
READY = b"startup: Setting up user interface...|"


def free_display():
    for number in range(140, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    raise SystemExit("no free X display number")


@contextlib.contextmanager
def first_start_machine(prefix):
    """Yields (scratch folder, ALSA configuration, display number) while the virtual X server runs."""
    with tempfile.TemporaryDirectory(prefix=prefix) as scratch:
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
            yield scratch, alsa, display
        finally:
            xvfb.terminate()
            xvfb.wait()


def fresh_environment(scratch, run, alsa, display):
    """The program's environment for one run: its own empty data folder, the bundled data beside it."""
    root = os.path.join(scratch, f"root{run}")
    os.makedirs(root)
    env = dict(os.environ, DISPLAY=f":{display}", ALSA_CONFIG_PATH=alsa, VELQUOR_DATA_ROOT=root)
    env.pop("VELQUOR_BUNDLED_DATA", None)
    return env


def status_kb(pid):
    """The process's peak and present memory figures (kB) from /proc: VmHWM, VmRSS, RssAnon, RssFile."""
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmHWM", "VmRSS", "RssAnon", "RssFile"):
                figures[key] = int(value.split()[0])
    return figures


def run_until(program, env, step, poll_seconds, limit_seconds=60, arguments=()):
    """Starts the program and calls step(output so far, process, seconds since the spawn) after each piece of its output and at least
    every poll_seconds, until step gives something other than None; then tells the program to quit. Gives
    step's answer (None when the program ended or the limit passed first) and the output seen."""
    started = time.monotonic()
    process = subprocess.Popen([program, *arguments], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seen = b""
    answer = None
    try:
        while answer is None and time.monotonic() - started < limit_seconds:
            readable, _, _ = select.select([process.stdout], [], [], poll_seconds)
            if readable:
                chunk = os.read(process.stdout.fileno(), 65536)
                if not chunk:
                    break
                seen += chunk
            elif process.poll() is not None:
                break
            answer = step(seen, process, time.monotonic() - started)
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
    return answer, seen


def make_usual(program, env, seconds=3.0):
    """Starts the program once in env's fresh data folder and lets it settle, so that the next start there is a
    usual one: the first start's own work (the scan offer, the sound-font presets it writes) is done."""

    def step(seen, process, elapsed):
        nonlocal ready
        if ready is None and READY in seen:
            ready = elapsed
        return True if ready is not None and elapsed - ready >= seconds else None

    ready = None
    answer, seen = run_until(program, env, step, 0.2)
    if answer is None:
        raise SystemExit(f"{program} did not reach its window at its first start:\n"
                         + seen.decode(errors="replace")[-2000:])


def main_window(env):
    """The id of the program's main window on env's X server, None when it is not shown."""
    found = subprocess.run(["xdotool", "search", "--name", "^Velquor"], env=env, capture_output=True, text=True)
    windows = found.stdout.split()
    return windows[0] if windows else None


def press_play(env, window):
    """Starts playback in the main window as a user does, by its Space key (without a window manager the keys
    go to the window under the pointer)."""
    subprocess.run(["xdotool", "mousemove", "--sync", "--window", window, "700", "400"], env=env, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", "space"], env=env, check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def window_moves(env, window, seconds=0.5):
    """Whether the window's picture changes within the seconds, as it does while a song plays (its position and
    cursor move) and does not while the window is left alone."""

    def picture():
        return subprocess.run(["xwd", "-silent", "-id", window], env=env, capture_output=True).stdout

    first = picture()
    time.sleep(seconds)
    return bool(first) and picture() != first
