#!/usr/bin/python3
"""One draw of the generator's sampler, computed from numpy's own Mersenne Twister:

    midigen_draw.py '{"seed": S, "p": [probabilities...]}'   prints {"u": fraction, "id": chosen id}

u = (b * 2**21 + (a >> 11)) * 2**-53 from the first two raw 32-bit outputs a, b of mt19937 seeded with S;
the id is the first whose cumulative normalised weight reaches u (the last id when none does).
"""
import json
import sys

import numpy as np

request = json.loads(sys.argv[1])
bits = np.random.MT19937()
bits._legacy_seeding(request["seed"])  # the standard mt19937 seeding of a single integer
a, b = (int(v) for v in bits.random_raw(2))
u = (b * 2**21 + (a >> 11)) * 2.0**-53
w = np.array(request["p"], dtype=np.float32).astype(np.float64)
w = w / w.sum()
c = np.cumsum(w)
hits = np.nonzero(c[:-1] >= u)[0]
print(json.dumps({"u": u, "id": int(hits[0]) if len(hits) else len(w) - 1}))
