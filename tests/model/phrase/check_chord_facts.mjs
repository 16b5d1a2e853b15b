// Checks detected chords against tonal, an implementation of music theory written apart from ours.
// Usage: node check_chord_facts.mjs facts.json [path/to/tonal]
// Each fact holds the pitch classes a segment sounded (its bass first) and the chord we found: its root and
// the pitch classes of the chord. The fact agrees when one of tonal's readings of the sounded classes has
// the same root and the same classes. Exits 1 and names every disagreement.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [factsFile, tonalDir] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const { Chord, Note } = require(tonalDir ? path.resolve(tonalDir) : "tonal");

const names = ["C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"];
const sameSet = (a, b) => [...new Set(a)].sort((x, y) => x - y).join() === [...new Set(b)].sort((x, y) => x - y).join();

const problems = [];
for (const fact of JSON.parse(readFileSync(factsFile, "utf8"))) {
  const readings = Chord.detect(fact.sounded.map((pc) => names[pc]));
  const parsed = readings.map((symbol) => {
    const chord = Chord.get(symbol);
    return { symbol, tonic: Note.chroma(chord.tonic), pcs: chord.notes.map(Note.chroma) };
  });
  const agrees = parsed.some((r) => r.tonic === fact.root && sameSet(r.pcs, fact.pcs));
  if (!agrees)
    problems.push(
      `${fact.label}: ours ${fact.name} on ${names[fact.root]} [${fact.pcs}], tonal reads [${readings.join(", ")}]`,
    );
}
for (const p of problems) console.error(p);
process.exit(problems.length === 0 ? 0 : 1);
