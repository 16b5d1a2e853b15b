#!/usr/bin/python3
"""Recomputes what the tiny generator models produce, without any cache, for greedy sampling (top-k 1).

    midigen_oracle.py '{"prompt": [[...8 ids...], ...], "events": N}'

prints the generated rows as JSON: at most N rows, fewer when the model ends the sequence. Every base-model
step runs over the whole token matrix and every token step over the whole event so far, so a generator whose
caches are wrong disagrees with it.
"""
import json
import sys

import numpy as np

sys.path.insert(0, __import__("os").path.dirname(__file__))
from make_midigen_models import E, T, V, weights  # noqa: E402

EVENTS = {3: 7, 4: 5, 6: 4, 7: 5, 8: 5}  # event id -> number of parameters (control_change 5 is never allowed)
PARAMS = {
    3: ["time1", "time2", "track", "channel", "pitch", "velocity", "duration"],
    4: ["time1", "time2", "track", "channel", "patch"],
    6: ["time1", "time2", "track", "bpm"],
    7: ["time1", "time2", "track", "nn", "dd"],
    8: ["time1", "time2", "track", "sf", "mi"],
}
BLOCKS = {}
_first = 9
for _name, _size in [("time1", 128), ("time2", 16), ("duration", 2048), ("track", 128), ("channel", 16),
                     ("pitch", 128), ("velocity", 128), ("patch", 128), ("controller", 128), ("value", 128),
                     ("bpm", 384), ("nn", 16), ("dd", 4), ("sf", 15), ("mi", 2)]:
    BLOCKS[_name] = (_first, _first + _size)
    _first += _size


def base_hidden_last(w, rows):
    emb = w["base_emb"][np.array(rows, dtype=np.int64)].sum(axis=1)  # [n, E]
    kv = emb @ w["base_wkey"] + emb @ w["base_wvalue"]
    return np.sin(kv.sum(axis=0))  # the running sum's last row


def token_logits(w, hidden, ids):
    steps = [hidden] + [w["token_emb"][i] for i in ids]
    cache = sum(s @ w["token_wkey"] + s @ w["token_wvalue"] for s in steps)
    return np.tanh(cache) @ w["token_out"] + w["token_bias"]


def main():
    request = json.loads(sys.argv[1])
    w = weights()
    rows = [[1] + [0] * (T - 1)] + request["prompt"]
    out = []
    for _ in range(request["events"]):
        hidden = base_hidden_last(w, rows).astype(np.float32)
        ids = []
        ended = False
        event = None
        for i in range(T):
            mask = np.zeros(V, dtype=bool)
            if ended:
                mask[0] = True
            elif i == 0:
                mask[[2, 3, 4, 6, 7, 8]] = True
            elif i > len(PARAMS[event]):
                mask[0] = True
            else:
                lo, hi = BLOCKS[PARAMS[event][i - 1]]
                mask[lo:hi] = True
            logits = token_logits(w, hidden, ids)
            ids.append(int(np.argmax(np.where(mask, logits, -np.inf))))
            was_ended = ended
            if i == 0:
                if ids[0] == 2:
                    ended = True
                else:
                    event = ids[0]
            if was_ended or (i >= 1 and len(PARAMS[event]) <= i):
                break
        row = ids + [0] * (T - len(ids))
        rows.append(row)
        out.append(row)
        if ended:
            break
    print(json.dumps(out))


if __name__ == "__main__":
    main()
