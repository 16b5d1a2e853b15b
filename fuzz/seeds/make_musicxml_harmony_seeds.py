#!/usr/bin/python3
"""Seeds of musicxml_harmony_fuzz: small partwise scores with chord symbols (altered roots, kind texts, degrees,
two symbols before one note, offsets, chord notes, backup and forward, a signature change and a pickup bar), and
files the reader refuses (no divisions, a timewise score, broken XML)."""
import os


def score(attributes, measures, first_measure_attributes=""):
    out = ['<?xml version="1.0"?>\n<score-partwise version="3.1"><part id="P1">']
    for i, inside in enumerate(measures):
        extra = first_measure_attributes if i == 0 else ""
        out.append('<measure number="%d"%s>' % (i + 1, extra))
        if i == 0:
            out.append("<attributes>%s</attributes>" % attributes)
        out.append(inside + "</measure>")
    out.append("</part></score-partwise>\n")
    return "".join(out)


def harmony(step, alter="", kind="", extra=""):
    alter_text = "<root-alter>%s</root-alter>" % alter if alter else ""
    return "<harmony><root><root-step>%s</root-step>%s</root>%s%s</harmony>" % (step, alter_text, kind, extra)


def note(duration, chord=False):
    return "<note>%s<pitch><step>C</step><octave>4</octave></pitch><duration>%d</duration></note>" % (
        "<chord/>" if chord else "", duration)


FOUR = "<divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
SEEDS = {
    "symbols": score(FOUR, [
        harmony("C") + note(4) + harmony("B", "-1", '<kind text="m7">minor-seventh</kind>') + note(4),
        harmony("F", "1", '<kind text="°">diminished</kind>') + harmony("E", "-1", '<kind text="maj7"/>') +
        note(8),
    ]),
    "degrees": score(FOUR, [
        harmony("C", kind='<kind text="">major</kind>',
                extra="<degree><degree-value>9</degree-value><degree-alter>0</degree-alter>"
                      "<degree-type>add</degree-type></degree>") + note(4) +
        harmony("G", kind='<kind text="7"/>',
                extra="<degree><degree-value>5</degree-value><degree-type>subtract</degree-type></degree>") +
        note(4),
    ]),
    "cursor": score(FOUR, [
        harmony("C") + note(2) + note(2, True) + "<backup><duration>2</duration></backup>" +
        "<forward><duration>4</duration></forward>" + harmony("A", extra="<offset>1</offset>") + note(4),
    ]),
    "signatures": score("<divisions>1</divisions><time><beats>3</beats><beat-type>4</beat-type></time>", [
        harmony("C") + note(1),
        harmony("G") + note(3),
        "<attributes><time><beats>6</beats><beat-type>8</beat-type></time></attributes>" + harmony("D") +
        note(3),
    ], ' implicit="yes"'),
    "no_divisions": score("<time><beats>4</beats></time>", [harmony("C") + note(1)]),
    "timewise": '<score-timewise><measure number="1"><part id="P1">' + harmony("C") + note(1) +
                "</part></measure></score-timewise>",
    "broken": "<score-partwise><part><measure><harmony>",
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "musicxml_harmony_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
