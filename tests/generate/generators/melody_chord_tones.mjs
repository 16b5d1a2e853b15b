// Checks that the notes the melody walk bound to chords are tones of those chords, by tonal, an
// implementation of music theory written apart from ours. Usage: node melody_chord_tones.mjs facts.json
// path/to/tonal. The facts file is a list of {"chord": symbol, "pc": pitch class of the note}. Exits 1 and
// names every note that is not a tone of its chord.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [factsFile, tonalDir] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const { Chord, Note } = require(path.resolve(tonalDir));

const problems = [];
for (const fact of JSON.parse(readFileSync(factsFile, "utf8"))) {
  const tones = Chord.get(fact.chord).notes.map(Note.chroma);
  if (tones.length === 0) problems.push(`tonal does not know the chord ${fact.chord}`);
  else if (!tones.includes(fact.pc)) problems.push(`pitch class ${fact.pc} is no tone of ${fact.chord} [${tones}]`);
}
for (const p of problems) console.error(p);
process.exit(problems.length === 0 ? 0 : 1);
