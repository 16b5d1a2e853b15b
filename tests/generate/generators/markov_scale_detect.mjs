// Checks the scale the Markov analysis found for a melody against tonal's Scale.detect, an implementation of
// music theory written apart from ours. Usage: node markov_scale_detect.mjs facts.json path/to/tonal
// The facts file is {"melody": [pitch classes, first note first], "scale": [pitch classes found]}. Exits 0
// when one of the seven-note scales tonal detects over the melody's notes has exactly the found classes.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [factsFile, tonalDir] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const { Note, Scale } = require(path.resolve(tonalDir));

const facts = JSON.parse(readFileSync(factsFile, "utf8"));
const sorted = (pcs) => [...new Set(pcs)].sort((a, b) => a - b).join();
const names = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
const detected = Scale.detect(facts.melody.map((pc) => names[pc]));
const sevens = detected.map((name) => Scale.get(name)).filter((scale) => scale.notes.length === 7);
const match = sevens.find((scale) => sorted(scale.notes.map(Note.chroma)) === sorted(facts.scale));
if (!match) {
  console.error(`ours ${sorted(facts.scale)}; tonal detects ${sevens.map((s) => s.name).join(", ")}`);
  process.exit(1);
}
console.log(`the found scale agrees with tonal's ${match.name}`);
