// Recomputes the pitch classes of the pitch generator songs with tonal, an implementation of music theory
// written apart from ours. Usage: node check_pitch_facts.mjs facts.json [path/to/tonal]
// The facts file is an array of {"kind": "chord" | "scale", "name": ..., "pcs": [...]}; for chords the first
// pitch class is the bass. Exits 1 and names every disagreement.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [factsFile, tonalDir] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const { Chord, Note, Scale } = require(tonalDir ? path.resolve(tonalDir) : "tonal");

const problems = [];
const sorted = (pcs) => [...new Set(pcs)].sort((a, b) => a - b).join();

for (const fact of JSON.parse(readFileSync(factsFile, "utf8"))) {
  const where = `${fact.kind} ${fact.name}`;
  const found = fact.kind === "chord" ? Chord.get(fact.name) : Scale.get(fact.name);
  if (found.empty) {
    problems.push(`${where}: tonal cannot read it`);
    continue;
  }
  const pcs = found.notes.map(Note.chroma);
  if (sorted(pcs) !== sorted(fact.pcs)) problems.push(`${where}: ours ${fact.pcs}, tonal ${pcs}`);
  if (fact.kind === "chord" && Note.chroma(found.tonic) !== fact.pcs[0])
    problems.push(`${where}: bass ${fact.pcs[0]}, tonal's root ${Note.chroma(found.tonic)}`);
}

if (problems.length > 0) {
  for (const p of problems) console.error(p);
  process.exit(1);
}
console.log("pitch generator facts agree with tonal");
