// Start-up: process start until the page's DOMContentLoaded reached the
// program and it exited; the shell against a bare WebKitGTK window loading the
// same document from disk, 10 alternating runs each after one warm-up.
import { checkPrerequisites, median, runOnce } from './lib.mjs';

checkPrerequisites();
const RUNS = 10;
const times = { korvane: [], bare: [] };
await runOnce('korvane');
await runOnce('bare');
for (let i = 0; i < RUNS; i++) {
  for (const name of i % 2 ? ['bare', 'korvane'] : ['korvane', 'bare']) {
    times[name].push((await runOnce(name)).ms);
  }
}
const k = median(times.korvane);
const b = median(times.bare);
console.log(`korvane: median ${k.toFixed(1)} ms (${times.korvane.map((t) => t.toFixed(0)).join(' ')})`);
console.log(`bare window: median ${b.toFixed(1)} ms (${times.bare.map((t) => t.toFixed(0)).join(' ')})`);
console.log(`startup median ratio korvane/bare: ${(k / b).toFixed(3)} (target <= 1.15)`);
