#!/usr/bin/python3
"""Seeds of control_descriptor_fuzz: descriptors of every form the panels write, and slider formats."""
import os

SEEDS = {
    "button_row": b"Export individual tracks:<AUTO>[{No=0}][{Yes=1}]('Allows exporting tracks one by one.')",
    "menu": b"Audio export format:<AUTO>[{WAV 16-bit=0}{WAV 24-bit=2}{AIFF floating point=17}]",
    "real_menu": b"Audio decay length:<AUTO>[{None=0.0}{1 second=1.0}](*,*,*,*,-2,0)('Adds a few seconds.')",
    "text_choices": b"Right split transpose:<AUTO>[{-3 octaves}][{Off=0}][{+3 octaves}](MODERN)('Transpose')",
    "slider": b"Preview velocity:<AUTO>[0%  %0F %%   200%]{0.0f, 2.0f}(14.0)('Velocity multipler')",
    "range_slider": b"Note range:[C-1  %s  G9]{0, 127, 1, 12}",
    "selector": b"Intro bars:<AUTO>[%d  bar]{0, 32, 1, 1}(MODERN,ADDS)('Intro bars (optional)')",
    "note_range": b"MIDI pitch range:<AUTO>[%s]{0, 127, 12, 1}(MODERN,MIDINOTERANGE)('The lowest')",
    "temperature": b"(MODERN)[  TEMPERATURE  ](ADDS){0.1}('Randomness')",
    "text_field": b"Group:[%s]('Set the name of the group to copy progressions to')",
    "button": b"[Copy progressions to group](CLEARLAYOUTRULES)(1,...)('Each selected progression\n'",
    "icon": b"[info]{0, 0.8}(ICON)('Tokens usable when naming phrases')",
    "checkbox": b"[x] Use last random seed (to repeat previous generation){0,1}('Uncheck\\'s help.')",
    "switch": b"Overwrite:<Auto>[X]{1}",
    "sizes": b"(10,20,1,...)(1, ...)( 1,...)(1,2,3)(-)(*)(\"a,b\",c)",
    "nesting": b"[a[b(c{d\\\"e]\"  %8s  \"f  g\"]{0x10, 010, 1e3, -}",
    "beats": b"+%8s-%8S %16S %+32S %4B %0dB %1F %0R %.0f %% %n %*d %999999f",
    "notes": b"c#4",
    "number_groups": b"{1,2}[a  %d  b](HOVER){0, 8 ,2}[%d  x](MENU){5,,,2}<<",
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "control_descriptor_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
