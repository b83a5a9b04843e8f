'use strict';
// content_search p50 on the large simulated world's archive, about 50,000
// posts (its first channels) against all of it, about 500,000, in one run:
// local model, full-text index built by a first search that is not counted.
// Target: large ÷ small at most 2. Ratio on the last line.
//   node bench/sidecar/atlas-search-scale.bench.cjs [small channels]

const { createAtlas } = require('../../sidecar/dist/lib/atlas/index.cjs');
const { Archive } = require('../../sidecar/dist/lib/archive.cjs');
const { buildLargeWorld } = require('../../sidecar/dist/lib/sim/large_world.cjs');
const { tempDir } = require('../../sidecar/testkit/engine.cjs');

const SMALL_CHANNELS = Number(process.argv[2]) || 10;
const NOW = Date.UTC(2026, 10, 20, 12);
const ROUNDS = 3;
const QUERY_COUNT = 12;

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[s.length >> 1];
}

/** Queries in the archive's own words: two long words of posts spread over it. */
function queriesOf(archive, handles) {
  const out = [];
  for (let q = 0; q < QUERY_COUNT; q++) {
    const posts = archive.posts(handles[(q * 7) % handles.length], { limit: 40 });
    const words = (posts[(q * 13) % posts.length].text.match(/[\p{L}]{6,}/gu) || []).slice(0, 2);
    if (words.length) out.push(words.join(' '));
  }
  return out;
}

/** Builds a world of `channels` channels and measures its searches: `{ posts, warm, p50 }`. */
async function measure(channels) {
  const dir = tempDir('search-scale');
  const t0 = performance.now();
  const world = await buildLargeWorld(dir, { now: NOW, channels, mediaDir: null, signedIn: false });
  const built = performance.now() - t0;
  const archive = new Archive(dir);
  const atlas = createAtlas({ archive, appDir: dir });
  const handles = world.handles;
  const search = (query) => atlas.execute('content_search', { query, k: 250, hyde: false, handles }, { notify() {} });
  const queries = queriesOf(archive, handles);
  let t = performance.now();
  await search(queries[0]); // the local model and the full-text index, once
  const warm = performance.now() - t;
  const times = [];
  for (let r = 0; r < ROUNDS; r++) {
    for (const q of queries) {
      t = performance.now();
      const answer = await search(q);
      times.push(performance.now() - t);
      if (!answer.matches.length) throw new Error(`no matches for ${q}`);
    }
  }
  atlas.shutdown();
  archive.close();
  return { posts: world.posts, channels: handles.length, built, warm, p50: median(times) };
}

async function main() {
  const s = (ms) => `${(ms / 1000).toFixed(1)} s`;
  const show = (name, m) => console.log(`${name}: ${m.posts} posts in ${m.channels} channels (built ${s(m.built)}); first search ${s(m.warm)}; search p50 ${m.p50.toFixed(2)} ms`);
  const small = await measure(SMALL_CHANNELS);
  show('small', small);
  const large = await measure(undefined);
  show('large', large);
  console.log(`search p50: ${(large.p50 / small.p50).toFixed(2)} (target <= 2)`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
