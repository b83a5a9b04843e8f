'use strict';
// content_search p50 over 50,000 archived posts (local model, full-text
// index built) against a bare FTS5 query on the same table, in the same
// process. Target: at most 3 ×. Ratio on the last line.
//   node bench/sidecar/atlas-search.bench.cjs [posts]

const path = require('node:path');
const { createAtlas } = require('../../sidecar/dist/lib/atlas/index.cjs');
const { ftsExpression } = require('../../sidecar/dist/lib/atlas/search.cjs');
const { FixtureArchive, themedPosts, THEMES } = require('../../sidecar/testkit/archive_fixture.cjs');
const { tempDir } = require('../../sidecar/testkit/engine.cjs');

const N = Number(process.argv[2]) || 50000;
const CHANNELS = 20;
const QUERIES = ['ракета на орбите', 'recipe for dinner', 'дивиденды и облигации', 'neural model training', 'запуск спутника', 'pasta sauce', 'venture funding', 'промпт для нейросети', 'mars telescope', 'инфляция и акции'];
const ROUNDS = 3;

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[s.length >> 1];
}

async function main() {
  const themes = Object.keys(THEMES);
  const per = Math.ceil(N / CHANNELS);
  const channels = {};
  // Every theme in both languages (the language flips after each round of
  // themes), so each query has posts in its own words, as a real search does.
  for (let c = 0; c < CHANNELS; c++) {
    channels[`@search_bench_${c}`] = themedPosts(themes[c % themes.length], Math.floor(c / themes.length) % 2 ? 'ru' : 'en', Math.min(per, N - c * per), { seed: 500 + c }).map((p, i) => ({ ...p, text: `${p.text} ${c}-${i}` }));
  }
  const archive = new FixtureArchive(channels);
  const handles = Object.keys(channels);
  const dir = tempDir('atlas-search-bench');
  const atlas = createAtlas({ archive, cacheFile: path.join(dir, 'engine.db') });
  const search = (query) => atlas.execute('content_search', { query, k: 250, hyde: false, handles }, { notify() {} });

  let t0 = performance.now();
  await search(QUERIES[0]); // builds the local model and the full-text index once
  const warm = performance.now() - t0;

  const db = atlas.cache.db;
  const bare = db.prepare('SELECT handle, raw_id, bm25(atlas_fts) AS score FROM atlas_fts WHERE atlas_fts MATCH ? ORDER BY score LIMIT 250');
  const ours = [];
  const ref = [];
  for (let r = 0; r < ROUNDS; r++) {
    for (const q of QUERIES) {
      t0 = performance.now();
      const answer = await search(q);
      ours.push(performance.now() - t0);
      if (answer.matches.length === 0) throw new Error(`no matches for ${q}`);
      const expression = ftsExpression(q);
      t0 = performance.now();
      bare.all(expression);
      ref.push(performance.now() - t0);
    }
  }
  atlas.shutdown();
  const f = (x) => x.toFixed(2);
  console.log(`${N} posts in ${CHANNELS} channels; first search (model and index built) ${(warm / 1000).toFixed(1)} s; ${ours.length} searches`);
  console.log(`content_search p50 ${f(median(ours))} ms, bare FTS5 query p50 ${f(median(ref))} ms | search p50 x${f(median(ours) / median(ref))} of bare FTS5 (target <=3)`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
