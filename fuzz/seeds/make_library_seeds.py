#!/usr/bin/python3
"""Seeds of the library-file targets (chord, scale, progression, instrument, drum map, phrase and variation
libraries): a few lines of each shipped library file and of each record syntax, as a list, as a single
record, packed in a "VQCD" block, and (for the phrase library) binary "PDef" records behind "VQBN". The
first byte of an input of every target but the drum map and variation ones is the target's own: bit 0 asks
the target to pack the rest itself (see fuzz/FuzzFiles.h), bit 1 keeps phrase payloads flat."""
import os
import zlib
import struct

from make_phrase_def_seeds import SEEDS as PHRASE_DEFS

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "data")
MASK = 0xA7
PLAIN, PACK_HERE, KEEP_FLAT = b"\x00", b"\x01", b"\x02"


def shipped(relative, first, count):
    """Comment lines and count record lines of a shipped library file, from record line first on."""
    with open(os.path.join(DATA, relative), "rb") as f:
        lines = f.read().splitlines(keepends=True)
    comments = [line for line in lines if line.startswith(b"#")]
    records = [line for line in lines if not line.startswith(b"#") and line.strip()]
    return b"".join(comments[:1] + records[first:first + count])


def packed(raw, marker=b"VQCD"):
    stream = zlib.compress(raw)
    return marker + struct.pack("<ii", len(raw), len(stream)) + stream


def text_seeds(relative, extra):
    listed = shipped(relative, 0, 4)
    one = shipped(relative, 5, 1).split(b"\n", 1)[1]
    seeds = {
        "list": PLAIN + listed,
        "list_packed_by_target": PACK_HERE + listed,
        "list_packed_file": PLAIN + packed(listed),
        "single_record": PLAIN + one,
        "masked": PLAIN + bytes(b ^ MASK for b in listed),
    }
    seeds.update({name: PLAIN + data for name, data in extra.items()})
    return seeds


def tag(text):
    return text[::-1].encode()


SEEDS = {
    "chord_library_fuzz": text_seeds("Chords/DefaultChords.vqCHRD", {
        "kinds": b'name="Wide"; shortname="w,W"; notes=0,4,7,14,21,-3; kind=1; group2="A/B";\r\n'
                 b'name="Empty"; shortname=""; notes=;\r\nname="X"; shortname="x"; notes=0,128,-200;\r\n',
    }),
    "scale_library_fuzz": text_seeds("Scales/DefaultScales.vqSCAL", {
        "extras": b'name="Odd"; notes=0,1,3,13,-1; additionalnotes=2,5; nochordbase=1;\r\n'
                  b'name="Intervals"; intervals=2,2,1,2,2,2,1; group2="Mine";\r\n',
    }),
    "progression_library_fuzz": text_seeds("Progressions/DefaultProgressions.vqCHPR", {
        "named_chords": b'name="Jazz"; chords="Dm7","G7","Cmaj7","A7b9/E"; lengths=512,512,1024,0; group2=Jazz;\r\n'
                        b'name="Minor"; chords="Im","IVm","bVII","bIII"; lengths=-1,99999999;\r\n',
    }),
    "instrument_library_fuzz": text_seeds("Instruments/TimGM6mb.sf2.vqINST", {
        "plugin": b'vstiplugin="/usr/lib/vst3/Synth.vst3"; name="x";\r\n'
                  b'name="Pad"; kind="VST3"; _file="Synth.vst3"; _program=4; _midibankmsb=1; _midibanklsb=2; '
                  b'_chunk="00ff10"; _lowestnote=20; _highestnote=108; _polyphony=8; category="Pad";\r\n'
                  b'name="Kit"; kind="SF2"; _bank=128; _program=0; _note=36; _chord=1; _wave="k.wav";\r\n',
    }),
    "drum_map_library_fuzz": {
        "general_midi": shipped("DrumMaps/GeneralMIDI.vqDRUM", 0, 6),
        "odd": b'#map\r\nname="Low"; note=-5; show=1;\r\nname="High"; note=300; show=2;\r\nnote=40;\r\nname=""\r\n',
    },
    "articulation_library_fuzz": {
        "sets": PLAIN + b'# Controller and articulation definitions\r\ncontrollerset="Strings"\r\n'
                b'controller={ name="Mod"; cc=1; }\r\n'
                b'group=Shorts; articulation=Staccato; keyswitch=C0; keyvelocity=90; ctrl=32; ctrlval=5\r\n'
                b'group=Shorts; articulation="Spiccato"; keyswitch=D#2; mic=close\r\n'
                b'group=Longs; articulation=Legato; keyswitch=36; keyvelocity=300\r\n',
        "general_midi": PACK_HERE + b'controllerset=General MIDI\r\ngroup=Drums; articulation=Rim; keyswitch=37\r\n'
                        b'group=Drums; articulation=Snare; keyswitch=Bb0; ctrl=4; ctrlval=127\r\n',
        "no_set_and_stop": PLAIN + b'group=G; articulation=Orphan\r\nremark=no group\r\ngroup=G; keyswitch=1\r\n'
                           b'group=G; articulation=Lost\r\n',
        "single_record": PLAIN + b'group="Brass"; articulation="Cup mute"; ctrl=20; ctrlval=1;',
    },
    "voicing_library_fuzz": {
        "shipped_forms": PLAIN + b'#Chord Voicing/Inversion\r\nname="Drop 2"; inv="0;0;-1","0;-1;0"\r\n'
                         b'name=Bare\r\nname=Split; inv="0;1;0"; spread=1; inv="1;0;0;0"\r\n'
                         b'name=Gaps; inv="","0;1","","1;0"\r\ninv="0;1;0"\r\n',
        "packed_by_target": PACK_HERE + b'name="Shell"; inv="0;;0","0;+7:1;0;0"\r\nname="Quoted"; inv="$0;1$"\r\n',
        "packed_file": PLAIN + packed(b'name="Open"; inv="0;1;0","0;0;1"\r\nname="Wide"; inv="0;1;2;1"\r\n'),
        "single_record": PLAIN + b'name="Spread"; inv="-1;0;1";',
    },
    "variation_library_fuzz": {
        "listed": b'-- a variation script\r\nname="Humanise"; amount=3; list=1,2,3;\r\nname="Second"; x="a;b";\r\n',
        "one_line": b'name="Only";',
    },
    "phrase_library_fuzz": {
        "binary": PLAIN + b"VQBN" + PHRASE_DEFS["plain"] + PHRASE_DEFS["generated"],
        "binary_kept_flat": KEEP_FLAT + b"VQBN" + PHRASE_DEFS["older"] + PHRASE_DEFS["dummy"],
        "packed_records": PLAIN + packed(b"VQBN" + PHRASE_DEFS["plain"]) + packed(PHRASE_DEFS["generated_v1"]),
        "packed_by_target": PACK_HERE + b"VQBN" + PHRASE_DEFS["audio"] + PHRASE_DEFS["plain"],
        "single_record": PLAIN + PHRASE_DEFS["plain"],
    },
}

# Inputs that once failed, kept in fuzz/repro/: an unpacked phrase file that ends inside its second record,
# whose leftover bytes were read as records of their own.
REPROS = {
    "phrase_library_fuzz": {
        "unpacked_cut_short": PLAIN + b"VQBN" + PHRASE_DEFS["plain"] + PHRASE_DEFS["plain"][:-5],
    },
}

if __name__ == "__main__":
    for base, inputs in ((HERE, SEEDS), (os.path.join(HERE, "..", "repro"), REPROS)):
        for target, seeds in inputs.items():
            folder = os.path.join(base, target)
            os.makedirs(folder, exist_ok=True)
            for name, data in seeds.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
