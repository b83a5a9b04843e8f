'use strict';
// The atlas from cached provider embeddings (384 dimensions), from the
// request to the last point on the map, at 10,000 posts (every post fitted)
// against 100,000 (a sample of 10,000 fitted, the rest placed by their
// nearest fitted neighbours, page after page), in one run. Target: large ÷
// small at most 4. Ratio on the last line.
//   node bench/sidecar/atlas-scale.bench.cjs [small posts] [large posts]

const path = require('node:path');
const { createAtlas } = require('../../sidecar/dist/lib/atlas/index.cjs');
const { AtlasCache } = require('../../sidecar/dist/lib/atlas/cache.cjs');
const { themedArchive, themeVectors } = require('../../sidecar/testkit/archive_fixture.cjs');
const { tempDir } = require('../../sidecar/testkit/engine.cjs');

const SMALL = Number(process.argv[2]) || 10_000;
const LARGE = Number(process.argv[3]) || 100_000;
const DIMS = 384;
const CHANNELS = 16;

/** Time to every point of a map of n posts whose embeddings are cached: `{ ms, first, pages, fitted }`. */
async function firstFullMap(n) {
  const archive = themedArchive(n, CHANNELS);
  const handles = archive.channels().map((c) => c.handle);
  const cacheFile = path.join(tempDir('atlas-scale'), 'engine.db');
  const config = { apiKey: 'unused', baseUrl: 'http://127.0.0.1:9/v1', embedModel: 'bench-embed', chatModel: '', verified: true };
  const cache = new AtlasCache(cacheFile);
  cache.putVectors(`bench-embed@${config.baseUrl}`, [...themeVectors(archive, DIMS)].map(([hash, vec]) => ({ hash, vec })));
  cache.close();
  const atlas = createAtlas({ archive, cacheFile, aiConfig: async () => config });
  const run = (args) => atlas.execute('content_atlas', args, { notify() {} });
  const t0 = performance.now();
  let page = await run({ handles });
  const first = performance.now() - t0;
  let points = page.points.length;
  let pages = 1;
  while (page.from + page.points.length < page.total) {
    page = await run({ handles, map: page.map, from: page.from + page.points.length });
    points += page.points.length;
    pages++;
  }
  const ms = performance.now() - t0;
  atlas.shutdown();
  if (page.status !== 'success' || points !== n) throw new Error(`the map of ${n} posts has ${points} points`);
  return { ms, first, pages, fitted: page.fitted };
}

async function main() {
  const s = (ms) => `${(ms / 1000).toFixed(1)} s`;
  const show = (n, m) => console.log(`${n} posts: first page (${m.fitted} fitted) ${s(m.first)}, whole map ${s(m.ms)} in ${m.pages} page(s)`);
  const small = await firstFullMap(SMALL);
  show(SMALL, small);
  const large = await firstFullMap(LARGE);
  show(LARGE, large);
  console.log(`atlas first full map: ${(large.ms / small.ms).toFixed(2)} (target <= 4)`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
