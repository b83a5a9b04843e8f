'use strict';
// From vectors to a map: the neighbour search handed to umap-js, and a layout
// that keeps groups of similar vectors together and apart from the others.

const test = require('node:test');
const assert = require('node:assert/strict');
const { UMAP } = require('umap-js');
const { projectAndCluster, nearestRows, fuzzyGraph } = require('../dist/lib/atlas/project.cjs');
const { normalizeRows, dotRows } = require('../dist/lib/atlas/linalg.cjs');
const { rng } = require('../dist/lib/sim/random.cjs');

/** n unit rows around `groups` random centres; row i belongs to group i % groups. */
function grouped(n, dims, groups, spread, seed) {
  const r = rng(seed);
  const centres = Array.from({ length: groups }, () => Float64Array.from({ length: dims }, () => r.normal()));
  const out = new Float64Array(n * dims);
  for (let i = 0; i < n; i++) for (let j = 0; j < dims; j++) out[i * dims + j] = centres[i % groups][j] + spread * r.normal();
  return normalizeRows(out, n, dims);
}

test('nearest rows: itself first at distance 0, then by distance; as found by comparing every pair', () => {
  // Below 2,000 rows every pair is compared; from 2,000 on the search index narrows it.
  for (const [n, minRecall] of [
    [300, 1],
    [2500, 0.95],
  ]) {
    const dims = 12;
    const unit = grouped(n, dims, 10, 0.8, `knn${n}`);
    const count = 8;
    const { indices, distances } = nearestRows(unit, n, dims, count);
    let found = 0;
    let asked = 0;
    for (let i = 0; i < n; i++) {
      assert.equal(indices[i].length, count);
      assert.equal(indices[i][0], i);
      assert.equal(distances[i][0], 0);
      for (let t = 1; t < count; t++) assert.ok(distances[i][t] >= distances[i][t - 1], `row ${i} sorted`);
      if (i % 7) continue;
      const sims = dotRows(unit.subarray(i * dims, (i + 1) * dims), 1, unit, n, dims);
      const exact = [...sims.keys()].filter((j) => j !== i).sort((a, b) => sims[b] - sims[a] || a - b).slice(0, count - 1);
      for (let t = 1; t < count; t++) {
        const j = indices[i][t];
        assert.ok(Math.abs(distances[i][t] - Math.sqrt(Math.max(0, 2 - 2 * sims[j]))) < 1e-9, 'euclidean distance of unit rows');
      }
      found += exact.filter((j) => indices[i].includes(j)).length;
      asked += exact.length;
    }
    assert.ok(found / asked >= minRecall, `${n} rows: recall ${found / asked}`);
  }
});

test('the neighbour graph handed to umap-js holds the numbers umap-js computes itself', () => {
  const n = 400;
  const dims = 10;
  const unit = grouped(n, dims, 5, 0.7, 'graph');
  const knn = nearestRows(unit, n, dims, 15);
  const rows = Array.from({ length: n }, (_, i) => Array.from(unit.subarray(i * dims, (i + 1) * dims)));
  for (const mix of [1, 0.7]) {
    const umap = new UMAP({ nComponents: 2, nNeighbors: 15, setOpMixRatio: mix });
    umap.setPrecomputedKNN(knn.indices, knn.distances);
    const nonzero = (graph) => graph.getAll().filter((e) => e.value !== 0).map(({ row, col, value }) => [row, col, value]);
    const own = UMAP.prototype.fuzzySimplicialSet.call(umap, rows, 15, mix);
    const ours = fuzzyGraph(umap, n, 15, mix);
    assert.deepEqual(nonzero(ours), nonzero(own), `mix ${mix}`);
    assert.deepEqual([ours.nRows, ours.nCols], [own.nRows, own.nCols]);
    const half = (v) => v / 2;
    assert.deepEqual(nonzero(ours.map(half)), nonzero(own.map(half)));
  }
});

test('the map keeps each group together and apart from the others, and equal input gives an equal map', () => {
  const n = 600;
  const dims = 80;
  // More groups than two principal components can keep apart: the layout has to.
  const groups = 12;
  const vectors = Float32Array.from(grouped(n, dims, groups, 1.2, 'map'));
  const epochs = [];
  const { coords, labels, topics } = projectAndCluster(vectors, n, dims, { onEpoch: (done, total) => epochs.push([done, total]) });
  assert.ok(epochs.length > 0 && epochs.at(-1)[0] === epochs.at(-1)[1], 'epochs reported up to the last');
  assert.ok(topics >= 2 && labels.length === n);
  // Each point's ten nearest on the map are of its own group.
  let same = 0;
  for (let i = 0; i < n; i++) {
    const near = [...Array(n).keys()]
      .filter((j) => j !== i)
      .map((j) => [(coords[2 * i] - coords[2 * j]) ** 2 + (coords[2 * i + 1] - coords[2 * j + 1]) ** 2, j])
      .sort((a, b) => a[0] - b[0])
      .slice(0, 10);
    same += near.filter(([, j]) => j % groups === i % groups).length;
  }
  assert.ok(same / (10 * n) >= 0.98, `neighbours on the map from the same group: ${same / (10 * n)}`);
  assert.deepEqual(projectAndCluster(vectors, n, dims).coords, coords);
});
