// Prints tonal's Euclidean pattern for every hit count k <= n <= 32, one line "n k 0101..." each.
// Usage: node euclid_patterns.mjs [path/to/tonal]
import { createRequire } from "module";
import path from "path";

const require = createRequire(import.meta.url);
const [tonalDir] = process.argv.slice(2);
const { RhythmPattern } = require(tonalDir ? path.resolve(tonalDir) : "tonal");

const lines = [];
for (let n = 1; n <= 32; n++)
    for (let k = 1; k <= n; k++) lines.push(`${n} ${k} ${RhythmPattern.euclid(n, k).join("")}`);
console.log(lines.join("\n"));
