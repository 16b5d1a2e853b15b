#!/usr/bin/python3
"""Seeds of the rule-library target: rule files (".vqCPRL") in the form the rule library writes, the forms
its reader also takes (bare values, repeated keys, contexts, CR or LF line ends) and damaged ones. The first
byte of each input is the target's own: bit 0 asks it to pack the rest itself (see fuzz/FuzzFiles.h)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "rule_library_fuzz")
PLAIN, PACK_HERE = b"\x00", b"\x01"

WRITTEN = (
    b"#Chord Progression Rules\r\n"
    b"#Galant Major Scale Rules\r\n"
    b'this="start"; next="I","IIm","IV","V","VIIdim","VIm"; nextw=100,10,40,50,50,60; \r\n'
    b'this="end"; next="IV","IVm","V","VIIdim","VIm"; nextw=80,60,100,40,100; \r\n'
    b'this="I"; next="IIm","IV","V","VIIdim","VIm"; nextw=25,28,100,9,9; \r\n'
    b'this="IIm"; next="V","VIIdim"; nextw=100,23; \r\n'
    b'this="V"; next="I","VIm"; nextw=100,4; \r\n'
    b'this="VIIdim"; next="I","V"; nextw=100,19; \r\n'
)

SEEDS = {
    "written": PLAIN + WRITTEN,
    "written_packed_by_target": PACK_HERE + WRITTEN,
    "written_packed_file": PLAIN + b"VQCD" + struct.pack("<ii", len(WRITTEN), len(zlib.compress(WRITTEN)))
    + zlib.compress(WRITTEN),
    "contexts": PLAIN + b'this="IIm","V"; next="I"; nextw=50;\r\nthis=a,b,c,d; next=x; nextw=1\r\n'
    b'this="V"; next=""; nextw=70;\r\n',
    "bare_and_repeated": PLAIN + b"this= I ; next= V , IV ; nextw= 30 , 40 \nthis=I; next=V; next=VIm; nextw=1,2\r"
    b"this=start; next=I; nextw=100\nthis=end; next=V,?; nextw=100,5\n",
    "unpaired_and_bad_weights": PLAIN + b'this="start"; next="I","V"; nextw=80;\r\nthis=I; next=V,IV; nextw=x,-40;\r\n'
    b"next=V; nextw=100\r\nthis=\"I; next=V\r\n",
    "tone_row_set": PLAIN + b"this=start; next=I,IIm,bVII; nextw=100,50,30\r\nthis=end; next=V,I; nextw=100,100\r\n"
    + b"".join(b"this=%s; next=%s; nextw=100,60\r\n" % (a, b) for a, b in [
        (b"I", b"IIm,V"), (b"IIm", b"V,IIIm7"), (b"IIIm7", b"IV,VIm"), (b"IV", b"V,I"), (b"V", b"I,VIm"),
        (b"VIm", b"IIm,IVmaj7"), (b"IVmaj7", b"V7,I"), (b"V7", b"I,bVII"), (b"bVII", b"I,IV")]),
    "long_chord": PLAIN + b"this=I; next=" + b"V" * 80 + b"; nextw=100\r\n",
    "junk": PLAIN + bytes(range(256)),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
