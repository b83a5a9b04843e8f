// Invoke round trip: a no-op native command (`get_media_dir`, answered at once
// on the main thread) called from the page and awaited, 2,000 calls in a row
// after 200 of warm-up, against a bare WebKitGTK window whose script message
// handler answers at once, loading the same document. Both are timed inside
// the page, driven through WebDriver the same way; three alternating rounds,
// the best of each. Target: at most 1.2 x.
import { startKorvane } from '../../tests/e2e/lib/harness.mjs';
import { checkPrerequisites, programs } from './lib.mjs';

checkPrerequisites();
const CALLS = 2000;
const WARM_UP = 200;
const ROUNDS = 3;

// Runs in the page: ms per call. `kind` picks the page's way in.
function roundTrips(kind, calls, warmUp, done) {
  const call =
    kind === 'korvane'
      ? () => window.__KORVANE_IPC__.invoke('get_media_dir')
      : () => window.webkit.messageHandlers.korvane.postMessage(JSON.stringify({ cmd: 'get_media_dir', args: {} }));
  (async () => {
    for (let i = 0; i < warmUp; i++) await call();
    const t0 = performance.now();
    for (let i = 0; i < calls; i++) await call();
    done({ ms: (performance.now() - t0) / calls });
  })().catch((e) => done({ failure: String(e) }));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function measure(name) {
  const app =
    name === 'korvane'
      ? await startKorvane({ name: 'bench-invoke' })
      : await startKorvane({ name: 'bench-invoke-bare', program: programs.bare.command, args: programs.bare.args });
  try {
    await sleep(1500); // the page's own start-up work settles
    const out = await app.browser.executeAsync(roundTrips, name, CALLS, WARM_UP);
    if (out.failure) throw new Error(`${name}: ${out.failure}`);
    return out.ms;
  } finally {
    await app.stop({ removeHome: true });
  }
}

const best = { korvane: Infinity, bare: Infinity };
for (let round = 0; round < ROUNDS; round++) {
  for (const name of round % 2 ? ['bare', 'korvane'] : ['korvane', 'bare']) {
    best[name] = Math.min(best[name], await measure(name));
  }
}
console.log(`korvane: ${(best.korvane * 1000).toFixed(1)} us per call (${CALLS} calls after ${WARM_UP})`);
console.log(`bare window: ${(best.bare * 1000).toFixed(1)} us per call`);
console.log(`invoke round trip ratio korvane/bare: ${(best.korvane / best.bare).toFixed(3)} (target <= 1.2)`);
