// Reads one binary key-value file with steam-binary-vdf a number of times and
// prints the median time of one read, in milliseconds.
//   node read.js FILE [READS]
"use strict";
const fs = require("fs");
const { readVdf } = require("steam-binary-vdf");

const file = process.argv[2];
const reads = Number(process.argv[3] || 15);
const bytes = fs.readFileSync(file);
for (let i = 0; i < 3; ++i) readVdf(bytes);  // let the engine compile the reader
const times = [];
for (let i = 0; i < reads; ++i) {
  const start = process.hrtime.bigint();
  const tree = readVdf(bytes);
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
  if (!tree || typeof tree !== "object") throw new Error("nothing read");
}
times.sort((a, b) => a - b);
console.log(times[Math.floor(times.length / 2)].toFixed(3));
