// Recomputes the pitch-class facts behind the chord display-name tables with tonal, a music-theory
// implementation written apart from ours. Usage: node check_chord_display_facts.mjs facts.json [path/to/tonal]
// Each fact: {name, tonic, suffix, pcs, bass, numeral, cased, scale?, scalePcs?}. Exits 1 and names every
// disagreement.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [factsFile, tonalDir] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const { Chord, Note, Progression, Scale } = require(tonalDir ? path.resolve(tonalDir) : "tonal");

const problems = [];
const fail = (where, text) => problems.push(`${where}: ${text}`);
const sameSet = (a, b) => [...new Set(a)].sort((x, y) => x - y).join() === [...new Set(b)].sort((x, y) => x - y).join();
// Our short names in tonal's spelling.
const tonalSymbol = (name) => name.replace("minmaj7", "mMaj7");

for (const fact of JSON.parse(readFileSync(factsFile, "utf8"))) {
  const where = fact.name;
  if (fact.scalePcs) {
    const notes = Scale.get(fact.scale).notes.map(Note.chroma);
    if (!sameSet(notes, fact.scalePcs)) fail(where, `${fact.scale}: ours ${fact.scalePcs}, tonal ${notes}`);
    continue;
  }
  const chord = Chord.get(tonalSymbol(fact.name));
  if (chord.empty) {
    fail(where, "tonal cannot read it");
    continue;
  }
  const pcs = chord.notes.map(Note.chroma);
  if (!sameSet(pcs, fact.pcs)) fail(where, `tones: ours ${fact.pcs}, tonal ${pcs}`);
  const bass = chord.bass ? Note.chroma(chord.bass) : -1;
  if (bass !== fact.bass) fail(where, `bass: ours ${fact.bass}, tonal ${bass}`);
  // The plain numeral: the root's interval above C, then our suffix.
  const [roman] = Progression.toRomanNumerals("C", [fact.tonic]);
  if (roman + fact.suffix !== fact.numeral) fail(where, `numeral: ours ${fact.numeral}, tonal ${roman}${fact.suffix}`);
  // The cased numeral: upper case for major and augmented triads, lower for the rest.
  const upper = ["Major", "Augmented"].includes(chord.quality);
  if (upper !== (fact.cased === "upper")) fail(where, `case: ours ${fact.cased}, tonal quality ${chord.quality}`);
}
for (const p of problems) console.error(p);
process.exit(problems.length ? 1 : 0);
