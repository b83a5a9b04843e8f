'use strict';
// The atlas pipeline on 10,000 archived posts against a plain umap-js run on
// the same vectors in the same process: (a) from cached provider embeddings
// (384 dimensions), (b) the local model from the texts up. Targets: each
// pipeline at most 0.6 × the plain run. Ratios on the last line.
//   node bench/sidecar/atlas.bench.cjs [posts]

const path = require('node:path');
const { UMAP } = require('../../sidecar/node_modules/umap-js');
const { createAtlas } = require('../../sidecar/dist/lib/atlas/index.cjs');
const { AtlasCache, textHash } = require('../../sidecar/dist/lib/atlas/cache.cjs');
const { fitLocalModel } = require('../../sidecar/dist/lib/atlas/local_model.cjs');
const { themedArchive, themeVectors } = require('../../sidecar/testkit/archive_fixture.cjs');
const { tempDir } = require('../../sidecar/testkit/engine.cjs');
const { rng } = require('../../sidecar/dist/lib/sim/random.cjs');

const N = Number(process.argv[2]) || 10000;
const DIMS = 384;
const CHANNELS = 16;

/** A notify() that notes when each stage of a map began, in ms after `start()`. */
function stageClock() {
  let t0 = 0;
  const at = {};
  return {
    start() {
      t0 = performance.now();
    },
    notify(m) {
      if (!(m.type in at)) at[m.type] = performance.now() - t0;
    },
    /** Vectors (cache read or model fit), projection (PCA, neighbours, UMAP, k-means), the rest. */
    summary(total) {
      const s = (ms) => `${(ms / 1000).toFixed(1)} s`;
      return `vectors ${s(at.atlas_projecting)}, projection ${s(at.atlas_topics - at.atlas_projecting)}, names and result ${s(total - at.atlas_topics)}`;
    },
  };
}

function plainUmap(rows) {
  const t0 = performance.now();
  new UMAP({ nComponents: 2, random: rng('plain').next }).fit(rows);
  return performance.now() - t0;
}

async function main() {
  const archive = themedArchive(N, CHANNELS);
  const handles = archive.channels().map((c) => c.handle);
  const texts = handles.flatMap((h) => archive.posts(h).map((p) => p.text));
  const dir = tempDir('atlas-bench');

  // (a) Cached provider embeddings.
  const cacheFile = path.join(dir, 'engine.db');
  const config = { apiKey: 'unused', baseUrl: 'http://127.0.0.1:9/v1', embedModel: 'bench-embed', chatModel: '', verified: true };
  const vectors = themeVectors(archive, DIMS);
  const cache = new AtlasCache(cacheFile);
  cache.putVectors(`bench-embed@${config.baseUrl}`, [...vectors].map(([hash, vec]) => ({ hash, vec })));
  cache.close();
  const rows = texts.map((t) => Array.from(vectors.get(textHash(t))));
  const plainCached = plainUmap(rows);
  const provider = createAtlas({ archive, cacheFile, aiConfig: async () => config });
  const stagesA = stageClock();
  let t0 = performance.now();
  stagesA.start();
  const mapA = await provider.execute('content_atlas', { handles }, stagesA);
  const pipeCached = performance.now() - t0;
  provider.shutdown();
  if (mapA.status !== 'success' || mapA.mode !== 'provider' || mapA.points.length !== N) throw new Error(`cached map failed: ${mapA.status}`);

  // (b) Local model from scratch; the plain run gets the model's own vectors.
  const fit = fitLocalModel(texts);
  const localRows = [];
  for (let i = 0; i < texts.length; i++) localRows.push(Array.from(fit.vectors.subarray(i * fit.dims, (i + 1) * fit.dims)));
  const plainLocal = plainUmap(localRows);
  const local = createAtlas({ archive, cacheFile: path.join(dir, 'local.db') });
  const stagesB = stageClock();
  t0 = performance.now();
  stagesB.start();
  const mapB = await local.execute('content_atlas', { handles }, stagesB);
  const pipeLocal = performance.now() - t0;
  local.shutdown();
  if (mapB.status !== 'success' || mapB.mode !== 'local' || mapB.points.length !== N) throw new Error(`local map failed: ${mapB.status}`);

  const s = (ms) => `${(ms / 1000).toFixed(1)} s`;
  console.log(`${N} posts; provider vectors ${DIMS} dims, local model ${fit.dims} dims, ${mapB.topicLabels.length} topics`);
  console.log(`cached embeddings: atlas ${s(pipeCached)}, plain umap-js ${s(plainCached)} | local model from scratch: atlas ${s(pipeLocal)}, plain umap-js on its vectors ${s(plainLocal)}`);
  console.log(`stages: cached ${stagesA.summary(pipeCached)} | local ${stagesB.summary(pipeLocal)}`);
  console.log(
    `atlas from cached embeddings x${(pipeCached / plainCached).toFixed(2)} of plain umap-js (target <=0.6) | local model from scratch x${(pipeLocal / plainLocal).toFixed(2)} (target <=0.6)`,
  );
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
