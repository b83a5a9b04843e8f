// The network map's first drawn frame for 100 channels and 2,000 links, against
// the atlas drawing 10,000 dots, both in Korvane's own web view in one run.
// Target: network / atlas <= 0.5.
//
// Each measure starts inside an animation frame, does what the view does for
// its first frame (the network: the d3-force simulation's first steps and the
// SVG of the map, rendered by the page's NetworkMap; the atlas: the dots laid
// out, grouped and drawn on a canvas by the page's own functions), and ends in
// a task queued from that frame, so the frame's style, layout and paint are
// counted too. 15 alternating runs after a warm-up, medians.
import { build } from 'esbuild';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { harnessAvailable, startKorvane } from '../../tests/e2e/lib/harness.mjs';

const ui = fileURLToPath(new URL('../../ui/', import.meta.url));
const RUNS = 15;
const WIDTH = 1024;
const HEIGHT = 640;

if (!harnessAvailable()) throw new Error('build/korvane, WebKitWebDriver or Xvfb missing: run make build');

/** The page side of the measures, bundled as one script. */
async function pageScript() {
  const dir = mkdtempSync(join(tmpdir(), 'korvane-bench-network-'));
  try {
    const entry = join(dir, 'entry.tsx');
    writeFileSync(
      entry,
      `
import { render } from 'preact';
import { NetworkMap } from ${JSON.stringify(join(ui, 'analytics/sources/NetworkMap.tsx'))};
import { INITIAL_SOURCES } from ${JSON.stringify(join(ui, 'analytics/sources/sourcesState.ts'))};
import { drawDots, groupDots, layDots } from ${JSON.stringify(join(ui, 'analytics/atlas/dots.ts'))};
import { IDENTITY } from ${JSON.stringify(join(ui, 'analytics/atlas/geometry.ts'))};

// Starts in an animation frame; ends in a task queued from it, after that frame's rendering.
// Also says how much of it was the page's own work, before the browser renders.
const frame = (work) => new Promise((done) => requestAnimationFrame(() => {
  const t0 = performance.now();
  const cleanup = work();
  const script = performance.now() - t0;
  setTimeout(() => { const ms = performance.now() - t0; cleanup(); done([ms, script]); }, 0);
}));

function area() {
  const el = document.createElement('div');
  el.style.cssText = 'position:fixed;left:0;top:0;width:${WIDTH}px;height:${HEIGHT}px;display:flex;flex-direction:column;z-index:1000';
  document.body.appendChild(el);
  return el;
}

window.__networkBench = {
  empty: () => frame(() => () => {}),
  network: (network) => frame(() => {
    const el = area();
    const state = { ...INITIAL_SOURCES, tab: 'network', size: { width: ${WIDTH}, height: ${HEIGHT} } };
    render(<NetworkMap network={network} state={state} dispatch={() => {}} />, el);
    return () => { render(null, el); el.remove(); };
  }),
  atlas: (points, channels) => frame(() => {
    const el = area();
    const canvas = document.createElement('canvas');
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(${WIDTH} * ratio);
    canvas.height = Math.round(${HEIGHT} * ratio);
    canvas.style.cssText = 'width:${WIDTH}px;height:${HEIGHT}px';
    el.appendChild(canvas);
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    const groups = groupDots(layDots(points, channels), points, null, null);
    drawDots(ctx, groups, channels.length, ${WIDTH}, ${HEIGHT}, IDENTITY);
    return () => el.remove();
  }),
};
`,
    );
    const out = join(dir, 'bench.js');
    await build({
      entryPoints: [entry],
      bundle: true,
      format: 'iife',
      platform: 'browser',
      target: 'es2020',
      jsx: 'automatic',
      jsxImportSource: 'preact',
      // The entry sits in a temporary folder: modules come from the project's.
      nodePaths: [fileURLToPath(new URL('../../node_modules/', import.meta.url))],
      outfile: out,
      logLevel: 'error',
    });
    return readFileSync(out, 'utf8');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** 100 tracked channels and 2,000 distinct links among them, the same each run. */
function network() {
  const nodes = Array.from({ length: 100 }, (_, i) => ({ key: `@ch${i}`, handle: `@ch${i}`, title: `Channel ${i}`, subs: 1000 + ((i * 7919) % 90_000), tracked: true }));
  const edges = [];
  const seen = new Set();
  for (let k = 0; edges.length < 2000; k++) {
    const from = k % 100;
    const to = (from + 1 + ((k * 37) % 97)) % 100;
    if (seen.has(`${from}>${to}`)) continue;
    seen.add(`${from}>${to}`);
    const forwards = 1 + ((k * 13) % 20);
    const mentions = (k * 7) % 5;
    edges.push({ from: `@ch${from}`, to: `@ch${to}`, forwards, mentions, weight: forwards + mentions });
  }
  return { range: '30d', nodes, edges };
}

/** 10,000 posts of 40 channels in clusters, as the content atlas answers them. */
function atlasPoints() {
  const channels = Array.from({ length: 40 }, (_, i) => `@ch${i}`);
  const points = Array.from({ length: 10_000 }, (_, i) => {
    const c = i % 40;
    const a = (i * 2.399) % (2 * Math.PI);
    const d = ((i * 7919) % 1000) / 1000;
    return { x: Math.cos(c) * 3 + Math.cos(a) * d, y: Math.sin(c) * 3 + Math.sin(a) * d, channel: channels[c], rawId: i + 1, views: 100 + ((i * 31) % 50_000) };
  });
  return { points, channels };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const script = await pageScript();
const app = await startKorvane({ name: 'bench-network-map' });
try {
  const { browser } = app;
  await browser.execute(script);
  const net = network();
  const { points, channels } = atlasPoints();
  const times = { network: [], atlas: [], empty: [] };
  const scripts = { network: [], atlas: [], empty: [] };
  const measure = async (kind) =>
    kind === 'network'
      ? browser.executeAsync((n, done) => window.__networkBench.network(n).then(done), net)
      : kind === 'atlas'
        ? browser.executeAsync((p, c, done) => window.__networkBench.atlas(p, c).then(done), points, channels)
        : browser.executeAsync((done) => window.__networkBench.empty().then(done));
  for (const kind of ['network', 'atlas', 'network', 'atlas']) await measure(kind);
  for (let i = 0; i < RUNS; i++) {
    for (const kind of i % 2 ? ['atlas', 'network', 'empty'] : ['network', 'atlas', 'empty']) {
      const [ms, script] = await measure(kind);
      times[kind].push(ms);
      scripts[kind].push(script);
    }
  }
  const n = median(times.network);
  const a = median(times.atlas);
  console.log(`network map first frame (100 channels, 2,000 links): median ${n.toFixed(1)} ms (${times.network.map((t) => t.toFixed(0)).join(' ')})`);
  console.log(`atlas 10,000 dots drawn: median ${a.toFixed(1)} ms (${times.atlas.map((t) => t.toFixed(0)).join(' ')})`);
  // What any frame costs here (a busy machine's scheduling included), for reading the two above.
  console.log(`an empty frame: median ${median(times.empty).toFixed(1)} ms`);
  // Both frames paint the whole map area; on a display without a GPU that
  // painting is most of either figure. The page's own share, apart:
  const ns = median(scripts.network);
  const as = median(scripts.atlas);
  console.log(`page work before rendering: network ${ns.toFixed(1)} ms, atlas ${as.toFixed(1)} ms, ratio ${(ns / as).toFixed(3)}`);
  console.log(`network first frame / atlas 10k dots: ${(n / a).toFixed(3)} (target <= 0.5)`);
} finally {
  await app.stop({ removeHome: true });
}
