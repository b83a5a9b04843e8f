// Korvane with many channels against few, in one run, each through the real
// window and engine:
//  - start to a cached dashboard: launch until the posts feed shows, a
//    returning user of 2 channels against one of 100 channels with about
//    500,000 posts archived (5 alternating runs each after a warm-up,
//    medians; target at most 1.15 x);
//  - switch to another channel: click on its row until its feed is drawn,
//    2 channels against 100 (the same two channels in both; 6 switches each,
//    medians; target at most 1.2 x);
//  - engine memory (PSS) at the dashboard, 5 s after the feed showed: about
//    10,000 posts archived against about 500,000 (3 runs each, medians;
//    target at most 1.5 x).
// Both users are the simulated large world (sidecar/src/lib/sim/large_world),
// made by its builder: the small one holds the two channels of the
// catalogue whose posts come closest to 10,000 together.
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startKorvane } from '../../tests/e2e/lib/harness.mjs';
import { shown, sleep } from '../../tests/e2e/lib/page.mjs';
import { checkPrerequisites, commandName, median, processTree, pssKb, runOnce } from './lib.mjs';
import { FEED_SHOWN } from './returning.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(join(root, 'sidecar', 'package.json'));
const { buildLargeWorld } = require('./dist/lib/sim/large_world.cjs');
const { largeCatalog } = require('./dist/lib/sim/catalog_large.cjs');
const { CHANNELS } = require('./dist/lib/sim/catalog.cjs');
const { SimChannel } = require('./dist/lib/sim/world.cjs');
const { Engine } = require('./testkit/engine.cjs');
const API = { api_id: '2040', api_hash: 'b18441a1ff607e10a989891a5462e627' };

checkPrerequisites();
const SEED = 'korvane';
const ENV = { KORVANE_SIM_WORLD: 'large', KORVANE_SIM_SEED: SEED };
const START_RUNS = 5;
const SWITCHES = 6;
const MEMORY_RUNS = 3;

// The two catalogue channels closest to 10,000 posts together.
const now = Date.now();
const counts = largeCatalog(SEED)
  .filter((d) => CHANNELS.some((c) => c.handle === d.handle))
  .map((d) => [d.handle, new SimChannel(d, SEED).count(now)]);
let pair = null;
for (let i = 0; i < counts.length; i++)
  for (let j = i + 1; j < counts.length; j++) {
    const d = Math.abs(counts[i][1] + counts[j][1] - 10000);
    if (!pair || d < pair.d) pair = { d, handles: [counts[i][0], counts[j][0]], posts: counts[i][1] + counts[j][1] };
  }

const made = {};
for (const [name, channels] of [['small', pair.handles], ['large', undefined]]) {
  const dir = mkdtempSync(join(tmpdir(), `korvane-bench-scale-${name}-`));
  const started = Date.now();
  const summary = await buildLargeWorld(dir, { seed: SEED, now, channels });
  console.log(`${name} world: ${summary.handles.length} channels, ${summary.posts} posts, made in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  made[name] = { dir, summary, copyInto: (home) => cpSync(dir, join(home, '.local', 'share', 'Korvane'), { recursive: true }) };
  // The channel view asks for the channels' topic profiles at every start
  // and the engine keeps them while the posts are unchanged: a returning
  // user's previous session has made them (as returning.mjs does).
  const engine = new Engine({ appDir: dir, env: { KORVANE_ENGINE_BACKEND: 'sim', ...ENV, KORVANE_SIM_NOW: '', KORVANE_SIM_LATENCY_MS: '0' } });
  try {
    const r = await engine.request({ op: 'telethon', command: 'content_topics', args: { ...API, handles: summary.handles } }, 600000);
    if (!r.ok || r.result.status !== 'success') throw new Error(`topic profiles were not made: ${JSON.stringify(r).slice(0, 200)}`);
  } finally {
    await engine.close();
  }
}

/** The newest cached post ids of a channel, as its feed shows them. */
function feedIds(world, handle) {
  const Database = require('better-sqlite3');
  const db = new Database(join(made[world].dir, 'engine.db'), { readonly: true });
  try {
    const cache = JSON.parse(db.prepare('SELECT value FROM kv WHERE key = ?').pluck().get(`scan:${handle}`).toString());
    return cache.posts.slice(0, 30).map((p) => p.rawId);
  } finally {
    db.close();
  }
}

// --- start to a cached dashboard ----------------------------------------------
const start = { small: [], large: [] };
// A loaded machine can make one launch fail; it is tried once more.
async function startRun(w) {
  const run = () => runOnce('korvane', { env: { ...ENV, KORVANE_EXIT_WHEN_SHOWN: FEED_SHOWN }, prepareHome: made[w].copyInto });
  try {
    return await run();
  } catch (error) {
    console.error(`a start of the ${w} world failed (${error.message.split('\n')[0]}); trying again`);
    return run();
  }
}
for (const w of ['small', 'large']) await startRun(w);
for (let i = 0; i < START_RUNS; i++) for (const w of i % 2 ? ['large', 'small'] : ['small', 'large']) start[w].push((await startRun(w)).ms);

// --- switching channels and engine memory, in one session per world and run ---
/** The engine (node) under the window's process tree. */
function enginePid(app) {
  const pid = processTree(app.driver.pid).find((p) => commandName(p) === 'node');
  if (!pid) throw new Error('the engine is not running');
  return pid;
}

/** Clicks the row of `handle` and resolves with ms until one of `ids` is in the feed and a frame showing it is drawn. */
async function switchTo(browser, handle, ids) {
  return browser.executeAsync(
    (h, wanted, done) => {
      const row = document.querySelector(`[data-testid="channel-row"][data-handle="${h}"]`);
      if (!row) return done(-1);
      const t0 = performance.now();
      row.click();
      const check = () => {
        const hit = wanted.some((id) => document.querySelector(`[data-feed-scroll] article[data-msg-id="${id}"]`));
        if (hit) requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
        else requestAnimationFrame(check);
      };
      check();
    },
    handle,
    ids,
  );
}

const switches = { small: [], large: [] };
const memory = { small: [], large: [] };
for (let run = 0; run < MEMORY_RUNS; run++) {
  for (const w of run % 2 ? ['large', 'small'] : ['small', 'large']) {
    const home = mkdtempSync(join(tmpdir(), `korvane-bench-scale-run-`));
    made[w].copyInto(home);
    const app = await startKorvane({ name: `bench-scale-${w}`, home, env: ENV });
    try {
      await app.browser.setWindowRect(null, null, 1280, 820);
      await shown(app.browser, FEED_SHOWN, 60000);
      await sleep(5000);
      memory[w].push(pssKb(enginePid(app)));
      const [a, b] = pair.handles.map((h) => `@${h}`);
      const ids = { [a]: feedIds(w, a), [b]: feedIds(w, b) };
      for (let i = 0; i < SWITCHES / MEMORY_RUNS; i++) {
        for (const h of [b, a]) {
          const ms = await switchTo(app.browser, h, ids[h]);
          if (ms < 0) throw new Error(`no row for ${h}`);
          if (run > 0 || i > 0) switches[w].push(ms);
          await sleep(500);
        }
      }
    } finally {
      await app.stop({ removeHome: true });
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  }
}
for (const w of ['small', 'large']) rmSync(made[w].dir, { recursive: true, force: true });

const m = (xs) => median(xs);
const list = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
console.log(`start to cached dashboard, ${made.small.summary.handles.length} channels: median ${m(start.small).toFixed(0)} ms (${list(start.small)})`);
console.log(`start to cached dashboard, ${made.large.summary.handles.length} channels: median ${m(start.large).toFixed(0)} ms (${list(start.large)})`);
console.log(`switch, click to feed drawn, ${made.small.summary.handles.length} channels: median ${m(switches.small).toFixed(0)} ms (${list(switches.small)})`);
console.log(`switch, click to feed drawn, ${made.large.summary.handles.length} channels: median ${m(switches.large).toFixed(0)} ms (${list(switches.large)})`);
console.log(`engine PSS at the dashboard, ${made.small.summary.posts} posts: median ${(m(memory.small) / 1024).toFixed(1)} MiB (${memory.small.map((k) => (k / 1024).toFixed(1)).join(' ')})`);
console.log(`engine PSS at the dashboard, ${made.large.summary.posts} posts: median ${(m(memory.large) / 1024).toFixed(1)} MiB (${memory.large.map((k) => (k / 1024).toFixed(1)).join(' ')})`);
console.log(`start to cached dashboard 100 vs 2 channels: ${(m(start.large) / m(start.small)).toFixed(3)} (target <= 1.15)`);
console.log(`switch channel 100 vs 2 channels: ${(m(switches.large) / m(switches.small)).toFixed(3)} (target <= 1.2)`);
console.log(`engine PSS at dashboard 500k vs 10k posts: ${(m(memory.large) / m(memory.small)).toFixed(3)} (target <= 1.5)`);
