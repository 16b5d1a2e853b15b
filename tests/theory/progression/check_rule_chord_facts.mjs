// Recomputes the chord tones of the built-in rule sets' numerals with tonal, a music-theory implementation
// written apart from ours. Usage: node check_rule_chord_facts.mjs facts.json [path/to/tonal]
// Each fact: {set, text, scale, degree, alteration, suffix, pcs}: the numeral's degree in the named scale on
// C, its accidental, the chord suffix and our pitch classes. Exits 1 and names every disagreement.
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
const names = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
// Our short names in tonal's spelling.
const tonalSymbol = (suffix) => suffix.replace("minmaj7", "mMaj7");

for (const fact of JSON.parse(readFileSync(factsFile, "utf8"))) {
  const where = `${fact.set}: ${fact.text}`;
  const scale = Scale.get(fact.scale).notes.map(Note.chroma);
  if (scale.length < fact.degree) {
    fail(where, `tonal has no degree ${fact.degree} in ${fact.scale}`);
    continue;
  }
  const quality = Chord.get("C" + tonalSymbol(fact.suffix)).quality;
  // In a minor key with a whole step below the tonic, a diminished chord on an unaltered vii stands on the
  // leading tone.
  const leadingTone =
    fact.degree === 7 && fact.alteration === 0 && quality === "Diminished" && scale.includes(3) && scale.includes(10);
  const root = mod12(scale[fact.degree - 1] + fact.alteration + (leadingTone ? 1 : 0));
  const chord = Chord.get(names[root] + tonalSymbol(fact.suffix));
  if (chord.empty) {
    fail(where, `tonal cannot read ${names[root]}${fact.suffix}`);
    continue;
  }
  const pcs = chord.notes.map(Note.chroma);
  if (!sameSet(pcs, fact.pcs)) fail(where, `ours ${fact.pcs}, tonal ${pcs} (${chord.symbol})`);
}
for (const p of problems) console.error(p);
process.exit(problems.length ? 1 : 0);
