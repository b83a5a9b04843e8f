// Bundles the page's pure analytics modules for Node with esbuild, so the
// benchmarks run the same TypeScript the page ships.
import { build } from 'esbuild';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const analytics = fileURLToPath(new URL('../../ui/analytics/', import.meta.url));

/** Imports the analytics modules the benchmarks measure. */
export async function loadAnalytics() {
  const dir = mkdtempSync(join(tmpdir(), 'korvane-bench-analytics-'));
  try {
    const entry = join(dir, 'entry.ts');
    writeFileSync(
      entry,
      [
        `export * from ${JSON.stringify(join(analytics, 'data/mapPost.ts'))};`,
        `export * from ${JSON.stringify(join(analytics, 'data/merge.ts'))};`,
        `export * from ${JSON.stringify(join(analytics, 'kpi/kpis.ts'))};`,
        `export * from ${JSON.stringify(join(analytics, 'charts/dashboardData.ts'))};`,
        `export * from ${JSON.stringify(join(analytics, 'feed/filter.ts'))};`,
      ].join('\n'),
    );
    const out = join(dir, 'analytics.mjs');
    await build({ entryPoints: [entry], bundle: true, format: 'esm', platform: 'node', target: 'node20', outfile: out, logLevel: 'error' });
    return await import(pathToFileURL(out).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** `count` raw posts, newest first, one every `stepMs` back from `now`. */
export function rawPosts(count, now, { startId = 100_000, stepMs = 1_700_000 } = {}) {
  const out = [];
  for (let i = 0; i < count; i++) {
    const views = 500 + ((i * 7919) % 20_000);
    out.push({
      id: startId - i,
      published_at: new Date(now - i * stepMs).toISOString(),
      text: i % 5 === 0 ? `read more at https://example.com/${i}` : `post number ${i} with some words`,
      has_media: i % 3 === 0,
      media_path: i % 6 === 0 ? `media/${i}.jpg` : null,
      views,
      forwards: (i * 13) % 90,
      reactions: (i * 31) % 400,
      reactions_breakdown: [],
    });
  }
  return out;
}

/** Median of the run times of `fn` in ms, after a warm-up; `setup(i)` runs untimed and its value is passed to `fn`. */
export function medianMs(fn, runs = 60, warmup = 10, setup = (i) => i) {
  for (let i = 0; i < warmup; i++) fn(setup(i), i);
  const times = [];
  for (let i = 0; i < runs; i++) {
    const input = setup(i);
    const t0 = process.hrtime.bigint();
    fn(input, i);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}
