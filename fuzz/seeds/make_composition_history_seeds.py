#!/usr/bin/python3
"""Seeds of composition_history_fuzz: an input is a flags byte (bit 0: the history on disk), the length of the
"index" file (uint16), the index (96-byte records: id, chain id, 16 unused bytes, flags, the date and time
as six bytes, a 64-byte label) and the bytes of every state's data file: a masked song body of
composition_fuzz."""
import os
import struct

from make_composition_seeds import SEEDS as BODIES

ON_DISK, IN_MEMORY = 1, 0
STARTS_BRANCH = 1


def record(id_, chain, flags=0, label=b""):
    return (struct.pack("<iI", id_, chain) + bytes(16) + bytes([flags, 126, 12, 17, 9, 0, 0])
            + label[:63].ljust(65, b"\0"))


def history(flags, records, state):
    index = b"".join(records)
    return bytes([flags]) + struct.pack("<H", len(index)) + index + state


LINE = [record(3, 5), record(1, 0, label=b"Open"), record(2, 0, label=b"*Move"), record(3, 0, label=b"*Move")]
BRANCHED = [record(4, 6), record(1, 0, label=b"a"), record(2, 0, label=b"b"),
            record(4, 2, STARTS_BRANCH, b"branch"), record(5, 2, label=b"c")]

SEEDS = {
    "line_on_disk": history(ON_DISK, LINE, BODIES["masked"]),
    "line_in_memory": history(IN_MEMORY, LINE, BODIES["masked"]),
    "branched": history(ON_DISK, BRANCHED, BODIES["masked"]),
    "partial_record": history(ON_DISK, LINE, b"")[:3 + 96 * 2 + 40],
}

# Inputs that once loaded as success: a state file that lost its last byte read as a different song.
REPROS = {
    "state_cut_short": history(ON_DISK, LINE, BODIES["masked"][:-1]),
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for folder, inputs in ((os.path.join(here, "composition_history_fuzz"), SEEDS),
                           (os.path.join(here, "..", "repro", "composition_history_fuzz"), REPROS)):
        os.makedirs(folder, exist_ok=True)
        for name, data in inputs.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
