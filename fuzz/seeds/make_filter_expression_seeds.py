#!/usr/bin/python3
"""Seeds of filter_expression_fuzz: display templates and filters of every form the browser knows."""
import os

SEEDS = {
    "group_name": b"{group}/{name}",
    "fixed": b"{flags} {position} [{alltags}] [{tags}] {fullpath} {filename} {filenamenoext}",
    "tags": b"{style} {fav} {mood} {notecount}",
    "filter_blank": b"{style} = jazz",
    "filter_chain": b"{x}==1&{y}==2|{tempo}>=100",
    "filter_groups": b"(({style}$AZ)&({tempo}==0170))||(\"a b\"!=\"A B\")",
    "contains": b"{name}!$maj&{style}$jaz",
    "unmatched": b"(a)(b",
    "stray_braces": b"a{b {1x} {} }{",
    "backslashes": b"{group}\\\\{name} a\\\\\\b",
    "recursion": b"{next} {echo} {open}",
    "numbers": b"9223372036854775808>1 -010=-8 0>-1",
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "filter_expression_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
