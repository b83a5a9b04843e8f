// Memory: peak resident memory summed over the program and its WebKit
// processes, up to the page's DOMContentLoaded; the shell against a bare
// WebKitGTK window loading the same document, 5 runs each (median).
import { checkPrerequisites, median, runOnce } from './lib.mjs';

checkPrerequisites();
const RUNS = 5;
const peaks = { korvane: [], bare: [] };
await runOnce('korvane');
await runOnce('bare');
for (let i = 0; i < RUNS; i++) {
  for (const name of i % 2 ? ['bare', 'korvane'] : ['korvane', 'bare']) {
    peaks[name].push((await runOnce(name, { sampleMemory: true })).peakKb);
  }
}
const k = median(peaks.korvane);
const b = median(peaks.bare);
console.log(`korvane: median peak ${(k / 1024).toFixed(1)} MiB`);
console.log(`bare window: median peak ${(b / 1024).toFixed(1)} MiB`);
console.log(`peak memory ratio korvane/bare: ${(k / b).toFixed(3)} (target <= 1.15)`);
