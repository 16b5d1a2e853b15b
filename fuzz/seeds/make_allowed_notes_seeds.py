#!/usr/bin/python3
"""Seeds of allowed_notes_fuzz: allowed-note texts of every item kind and suffix the grammar has."""
import os

SEEDS = {
    "chord_tones": b"#1,#2,#3,(#4),(#5),#-1",
    "degrees": b"I,II,III,IV,V,VI,VII,xxiv",
    "bass": b"B,B+IV,B+VI,B+1oct",
    "suffixes": b"V+1oct+III-1,I-II+1,#3-1oct+II-3,iv-2OCT",
    "absolute": b"C4,c4,F#3,Bb2,A4,H,h#5",
    "doubled_comma": b"B+IV,,#2",
    "broken": b"#1,,x(#4 C4+1",
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed_notes_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
