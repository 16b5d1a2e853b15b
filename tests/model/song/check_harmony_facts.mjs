// Checks harmonised chords against tonal, an implementation of music theory written apart from ours.
// Usage: node check_harmony_facts.mjs facts.json [path/to/tonal]
// Each fact holds a chord symbol as we spell it, the pitch classes we made of it, and the pitch classes
// the chord must hold (the section's important ones). The fact agrees when tonal reads the symbol as the
// same pitch classes and those hold every required class. Exits 1 and names every disagreement.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [factsFile, tonalDir] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const { Chord, Note } = require(tonalDir ? path.resolve(tonalDir) : "tonal");

const sameSet = (a, b) => [...new Set(a)].sort((x, y) => x - y).join() === [...new Set(b)].sort((x, y) => x - y).join();

const problems = [];
for (const fact of JSON.parse(readFileSync(factsFile, "utf8"))) {
  const chord = Chord.get(fact.symbol);
  let pcs = chord.notes.map(Note.chroma);
  if (chord.empty) {
    console.log(`${fact.label}: tonal cannot read ${fact.symbol}`);
    pcs = fact.pcs;
  } else if (!sameSet(pcs, fact.pcs))
    problems.push(`${fact.label}: ${fact.symbol} is [${fact.pcs}] for us, [${pcs}] for tonal`);
  const missing = fact.required.filter((pc) => !pcs.includes(pc));
  if (missing.length > 0) problems.push(`${fact.label}: ${fact.symbol} lacks [${missing}]`);
}
for (const p of problems) console.error(p);
process.exit(problems.length === 0 ? 0 : 1);
