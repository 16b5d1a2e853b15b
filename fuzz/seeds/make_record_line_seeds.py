#!/usr/bin/python3
"""Seeds of record_line_fuzz: record lines and small library texts of every syntax the reader knows."""
import os

SEEDS = {
    "plain": b'name="C major"; notes=0,4,7; @fav; _hidden=1; color=red; \r\n',
    "quotes": b'name="a; b"; t="say \\"hi\\"; ok"; names="Ana","Zoe"; \r\n',
    "braces": b'b={x=1;{y="};"}}; n={f,g},{h}; open={x; \r\n',
    "breaks": b'#c\r\n\r\nA=1;\nB=2;\rC=3;\n\rD=4;\r\n',
    "odd": b'; =5; flag x; a =1; k="x;\\"; \xc3\xbc=2; \t\x01',
    "unterminated": b'a=1; t="open; b=2; \r\nname="next"; \r\n',
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "record_line_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
