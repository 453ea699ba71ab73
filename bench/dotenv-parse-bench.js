// Times npm's dotenv parsing one file, for comparison with bench/EnvTextParserBench.cpp.
// Usage: node bench/dotenv-parse-bench.js <file.env>   (after `npm ci` in bench/)
'use strict';
const fs = require('fs');
const dotenv = require('dotenv');

const file = process.argv[2];
if (!file) {
  console.error('usage: node dotenv-parse-bench.js <file.env>');
  process.exit(2);
}
const text = fs.readFileSync(file, 'utf8');
const version = require('dotenv/package.json').version;

function time(label, parse) {
  for (let i = 0; i < 5; i++) parse(text); // warm-up: let the JIT settle
  const runs = [];
  let keys = 0;
  const deadline = Date.now() + 3000;
  while (runs.length < 10 || (Date.now() < deadline && runs.length < 200)) {
    const start = process.hrtime.bigint();
    const parsed = parse(text);
    runs.push(Number(process.hrtime.bigint() - start) / 1e6);
    keys = Object.keys(parsed).length;
  }
  runs.sort((a, b) => a - b);
  const mean = runs.reduce((a, b) => a + b, 0) / runs.length;
  console.log(`${label.padEnd(34)} mean ${mean.toFixed(2)} ms  median ${runs[runs.length >> 1].toFixed(2)} ms  ` +
              `min ${runs[0].toFixed(2)} ms  (${runs.length} runs, ${keys} keys)`);
}

console.log(`dotenv ${version} on Node ${process.version}, ${text.length} characters`);
time('dotenv.parse (default)', (t) => dotenv.parse(t));
time('dotenv.parse ({fast: true})', (t) => dotenv.parse(t, { fast: true }));
