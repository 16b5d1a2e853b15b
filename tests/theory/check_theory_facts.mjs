// Recomputes the pitch-class facts of the chord suggestion tables with tonal, an implementation of music
// theory written apart from ours. Usage: node check_theory_facts.mjs facts.json [path/to/tonal]
// Exits 1 and names every disagreement.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [factsFile, tonalDir] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const { Chord, Note, Scale } = require(tonalDir ? path.resolve(tonalDir) : "tonal");

const problems = [];
const fail = (where, text) => problems.push(`${where}: ${text}`);
const mod12 = (n) => ((n % 12) + 12) % 12;
const sameSet = (a, b) => [...new Set(a)].sort((x, y) => x - y).join() === [...new Set(b)].sort((x, y) => x - y).join();

// Our short names in tonal's spelling.
const tonalSymbol = (name) => name.replace("minmaj7", "mMaj7");

function chordOf(name) {
  const chord = Chord.get(tonalSymbol(name));
  if (chord.empty) return null;
  return { tonic: Note.chroma(chord.tonic), pcs: chord.notes.map(Note.chroma), quality: chord.quality };
}

// Checks our pitch classes of a named chord against tonal's and returns tonal's reading.
function checked(where, fact) {
  const chord = chordOf(fact.name);
  if (!chord) fail(where, `tonal cannot read ${fact.name}`);
  else if (!sameSet(chord.pcs, fact.pcs)) fail(where, `${fact.name}: ours ${fact.pcs}, tonal ${chord.pcs}`);
  return chord;
}

const inScale = (pcs, scalePcs) => pcs.every((p) => scalePcs.includes(p));
const hasSeventh = (chord) => chord.pcs.some((p) => [10, 11].includes(mod12(p - chord.tonic)));

const mediantSteps = { "+m3": 3, "+M3": 4, "-M3": 8, "-m3": 9 };
const commonClass = { Diatonic: 2, Chromatic: 1, "Dbl.Chr.": 0 };

function checkSubstitutions(where, chord, results, scalePcs) {
  for (const r of results) {
    const res = checked(where, r);
    if (!res) continue;
    if (r.label === "(Negative)") {
      if (!sameSet(res.pcs, chord.pcs.map((p) => mod12(7 - p)))) fail(where, `${r.name} is not the C-G mirror`);
    } else if (r.label === "(Family)") {
      if (!inScale(res.pcs, scalePcs)) fail(where, `${r.name} is outside the scale`);
    } else if (r.label === "(Inversion)") {
      if (!sameSet(res.pcs, chord.pcs)) fail(where, `${r.name} does not share every note`);
    } else if (r.label === "(Tritone)") {
      if (res.tonic !== mod12(chord.tonic + 6) || !sameSet(res.pcs, chord.pcs.map((p) => mod12(p + 6))))
        fail(where, `${r.name} is not a tritone away`);
    } else fail(where, `unknown label ${r.label}`);
  }
}

function checkMediants(where, chord, results) {
  for (const r of results) {
    const res = checked(where, r);
    if (!res) continue;
    const [cls, step] = r.label.split(" ");
    if (res.tonic !== mod12(chord.tonic + mediantSteps[step])) fail(where, `${r.name} is not ${step} away`);
    const common = res.pcs.slice(0, 3).filter((p) => chord.pcs.includes(p)).length;
    if (common !== commonClass[cls]) fail(where, `${r.name}: ${common} common notes, labelled ${cls}`);
  }
  // For a triad every major and minor triad a third away that is not the chord itself is proposed.
  if (chord.pcs.length === 3) {
    let expected = 0;
    for (const step of Object.values(mediantSteps))
      for (const quality of ["M", "m"]) {
        const notes = Chord.getChord(quality, Note.pitchClass(Note.fromMidi(60 + chord.tonic + step))).notes;
        if (notes.map(Note.chroma).filter((p) => chord.pcs.includes(p)).length < 3) ++expected;
      }
    if (expected !== results.length) fail(where, `${results.length} mediants, tonal counts ${expected}`);
  }
}

function checkPassing(where, chord, results) {
  for (const r of results) {
    const res = checked(where, r);
    if (!res) continue;
    if (r.label === "(Sec. Dominant)") {
      const root = Note.pitchClass(Note.fromMidi(60 + mod12(chord.tonic + 7)));
      const dominant = Chord.get(root + (hasSeventh(chord) ? "7" : "")).notes.map(Note.chroma);
      if (!sameSet(res.pcs, dominant)) fail(where, `${r.name} is not the dominant of ${root}`);
    } else if (r.label === "(Chromatic)") {
      if (res.tonic !== mod12(chord.tonic - 1) || !/^Diminished$/.test(res.quality))
        fail(where, `${r.name} is not a diminished chord a semitone below`);
    } else fail(where, `unknown label ${r.label}`);
  }
}

function checkPivots(where, c) {
  const expected = [];
  for (const note of Scale.get(c.scale).notes)
    for (const quality of ["M", "m"]) {
      const pcs = Chord.getChord(quality, note).notes.map(Note.chroma);
      if (inScale(pcs, c.scalePcs) && inScale(pcs, c.otherPcs)) expected.push(pcs);
    }
  const ours = c.results.map((r) => (checked(where, r) || { pcs: [] }).pcs);
  if (ours.length !== expected.length || ours.some((pcs, i) => !sameSet(pcs, expected[i])))
    fail(where, `pivots ${JSON.stringify(ours)}, tonal ${JSON.stringify(expected)}`);
}

for (const c of JSON.parse(readFileSync(factsFile, "utf8"))) {
  const where = `${c.kind} ${c.chord ? c.chord.name : ""} in ${c.scale}`;
  const tonalScale = Scale.get(c.scale).notes.map(Note.chroma);
  if (!sameSet(tonalScale, c.scalePcs)) fail(where, `scale notes ${c.scalePcs}, tonal ${tonalScale}`);
  if (c.kind === "pivots") {
    const other = Scale.get(c.other).notes.map(Note.chroma);
    if (!sameSet(other, c.otherPcs)) fail(where, `scale notes of ${c.other} ${c.otherPcs}, tonal ${other}`);
    checkPivots(where, c);
    continue;
  }
  const chord = checked(where, c.chord);
  if (!chord) continue;
  if (c.kind === "substitutions") checkSubstitutions(where, chord, c.results, c.scalePcs);
  else if (c.kind === "borrowed") {
    for (const r of c.results) {
      const res = checked(where, r);
      if (res && inScale(res.pcs, c.scalePcs)) fail(where, `${r.name} is in the scale, not borrowed`);
    }
  } else if (c.kind === "mediants") checkMediants(where, chord, c.results);
  else if (c.kind === "passing") checkPassing(where, chord, c.results);
  else fail(where, "unknown kind");
}

for (const p of problems) console.error(p);
process.exit(problems.length === 0 ? 0 : 1);
