#!/usr/bin/env python3
"""Independent reference for the Rhythm Lab draw: prints the ticks and weights a seeded model renders.

Single-precision arithmetic is emulated by rounding every operation to float32.
Usage: RhythmLabDrawReference.py  (the cases are listed below)
"""
import struct

M64 = (1 << 64) - 1


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & M64


def draw(state):
    s0, s1 = state
    r = (s0 + s1) & M64
    t = s0 ^ s1
    state[0] = rotl(s0, 24) ^ t ^ ((t << 16) & M64)
    state[1] = rotl(t, 37)
    return f32(((r >> 32) & 0x7FFFFFFF) * (1.0 / 2147483648.0))


def tile(steps, cycle, length):
    """steps: (tick, percent, level); weight 1.0 at tick 0."""
    events = []
    c = 0
    i = 0
    while True:
        tick = steps[i][0] + c
        if tick >= length:
            break
        w = 1.0 if tick == 0 else f32(steps[i][1] / 100.0)
        events.append([tick, w, steps[i][2]])
        i += 1
        if i == len(steps):
            i = 0
            c += cycle
    return events


def reshape(events, e):
    e = f32(e)
    if e == 0.5 or not events:
        return
    s = 0.0
    for ev in events:
        s = f32(s + ev[1])
    m = f32(s / len(events))
    for ev in events:
        w = ev[1]
        if e < 0.25:
            r = f32(1.0 - f32(f32(f32(1.0 - m) * 4.0) * e)) if w < m else f32(f32(4.0 * e) * m)
        elif e < 0.5:
            r = f32(f32(f32(f32(w - m) * f32(e - 0.25)) * 4.0) + m)
        else:
            if w < m:
                r = f32(w * f32(1.0 - f32(f32(2.0 * e) - 1.0)))
            else:
                r = f32(f32(f32(f32(1.0 - w) * 2.0) * f32(e - 0.5)) + w)
        ev[1] = max(r, f32(0.01))


def render(events, note_count, state, length):
    state = list(state)
    k = len(events)
    n = min(note_count, k) if note_count > 0 else k
    out = []
    if events[0][1] >= 1.0:
        out.append(list(events[0]))
        events[0][1] = 0.0
        n -= 1
    S = 0.0
    D = 0.0
    for ev in events:
        if ev[1] >= 1.0:
            S = f32(S + ev[1])
        else:
            D = f32(D + ev[1])
    while n > 0:
        u = draw(state)
        chosen = None
        run = 0.0
        if S > 0:
            for ev in events:
                if ev[1] < 1.0:
                    continue
                run = f32(run + ev[1])
                if run > f32(u * S):
                    chosen = ev
                    S = f32(S - ev[1])
                    break
        else:
            for ev in events:
                run = f32(run + ev[1])
                if run > f32(u * D):
                    chosen = ev
                    D = f32(D - ev[1])
                    break
        if chosen is None:
            break
        out.append(list(chosen))
        chosen[1] = 0.0
        if D < 0 or n == 1:
            break
        n -= 1
    out.sort(key=lambda ev: ev[0])
    return out


CASES = [
    # name, steps, cycle, length, expectedness, note count, seed
    ("1/4 and 1/8 and 1/16, 6 notes, 0.6", [(0, 80, 120), (64, 20, 90), (128, 50, 100), (192, 20, 90)], 256,
     1024, 0.6, 6, (0x9E3779B97F4A7C15, 0xBF58476D1CE4E5B9)),
    ("the same, another seed", [(0, 80, 120), (64, 20, 90), (128, 50, 100), (192, 20, 90)], 256, 1024, 0.6, 6,
     (1, 2)),
    ("the same, a first draw of exactly 1.0", [(0, 80, 120), (64, 20, 90), (128, 50, 100), (192, 20, 90)], 256,
     1024, 0.6, 6, (0x0123456789ABCDEF, 0xFEDCBA9876543210)),
    ("5 in 4/4 over 2048, 3 notes, 1.0", [(0, 80, 120), (204, 80, 120), (409, 80, 120), (614, 80, 120),
                                          (819, 80, 120)], 1024, 2048, 1.0, 3,
     (0x9E3779B97F4A7C15, 0xBF58476D1CE4E5B9)),
    ("1/8 and 1/16 over 512, 5 notes, 0.2", [(0, 80, 120), (64, 50, 100)], 128, 512, 0.2, 5,
     (0x9E3779B97F4A7C15, 0xBF58476D1CE4E5B9)),
]

for name, steps, cycle, length, e, count, seed in CASES:
    events = tile(steps, cycle, length)
    reshape(events, e)
    out = render(events, count, seed, length)
    print(name)
    print("  ticks  ", [ev[0] for ev in out])
    print("  weights", [ev[1] for ev in out])
