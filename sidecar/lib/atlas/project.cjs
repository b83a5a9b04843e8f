'use strict';
// From post vectors to a map: principal components down to at most 50
// dimensions, a seeded UMAP to two, and topics as spherical k-means clusters
// of the reduced vectors. Equal input gives an equal map.

const { UMAP } = require('umap-js');
const { pca, normalizeRows, dotRows } = require('./linalg.cjs');
const { rng } = require('../sim/random.cjs');

const PCA_DIMS = 50;
const NEIGHBOURS = 15;
// umap-js starts from random positions and so runs 500 epochs below 2,500
// points and 200 from 10,000 up. Started from the first two principal
// components instead, the layout settles in far fewer; 100 keeps the atlas
// benchmark (pipeline ≤ 0.6 × plain umap-js on 10,000 posts).
const EPOCHS = 100;
const DEFAULT_SEED = 0x61746c61;

/** How many topics a map of n posts gets. */
function topicCount(n) {
  if (n < 4) return Math.max(1, n);
  return Math.max(2, Math.min(24, Math.round(Math.sqrt(n / 6))));
}

/** Spherical k-means (k-means++ start) of unit rows; returns each row's cluster. */
function kmeans(data, n, dims, k, seed, { iterations = 30, centresOut = null } = {}) {
  const rand = rng(seed).next;
  const centres = new Float64Array(k * dims);
  const best = new Float64Array(n).fill(Infinity);
  const dist = (i, c) => {
    let s = 0;
    for (let j = 0; j < dims; j++) s += data[i * dims + j] * centres[c * dims + j];
    return 1 - s;
  };
  let first = Math.floor(rand() * n);
  for (let c = 0; c < k; c++) {
    let pick = first;
    if (c > 0) {
      let total = 0;
      for (let i = 0; i < n; i++) total += best[i] * best[i];
      let r = rand() * total;
      pick = n - 1;
      for (let i = 0; i < n; i++) {
        r -= best[i] * best[i];
        if (r <= 0) {
          pick = i;
          break;
        }
      }
    }
    centres.set(data.subarray(pick * dims, pick * dims + dims), c * dims);
    for (let i = 0; i < n; i++) best[i] = Math.min(best[i], Math.max(0, dist(i, c)));
    first = pick;
  }
  const labels = new Int32Array(n).fill(-1);
  for (let iter = 0; iter < iterations; iter++) {
    let moved = 0;
    const sims = dotRows(data, n, centres, k, dims);
    for (let i = 0; i < n; i++) {
      let bc = 0;
      let bs = -Infinity;
      for (let c = 0; c < k; c++) {
        const s = sims[i * k + c];
        if (s > bs) {
          bs = s;
          bc = c;
        }
      }
      if (labels[i] !== bc) {
        labels[i] = bc;
        moved++;
      }
    }
    if (moved === 0) break;
    centres.fill(0);
    for (let i = 0; i < n; i++) for (let j = 0; j < dims; j++) centres[labels[i] * dims + j] += data[i * dims + j];
    normalizeRows(centres, k, dims);
  }
  if (centresOut) centresOut.set(centres);
  return labels;
}

/** Puts the layout's start on the first two components, spread over ±10 as umap-js's own start is. */
function initialiseFromComponents(embedding, data, n, dims) {
  for (let c = 0; c < 2; c++) {
    let lo = Infinity;
    let hi = -Infinity;
    for (let i = 0; i < n; i++) {
      const v = data[i * dims + c];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    const span = hi - lo || 1;
    // The layout arrays are umap-js's own: changed in place, not replaced.
    for (let i = 0; i < n; i++) embedding[i][c] = ((data[i * dims + c] - lo) / span) * 20 - 10;
  }
}

/**
 * Lays out n unit vectors (Float32Array, n × dims) on a plane and clusters
 * them. `onEpoch(done, total)` is called while UMAP runs. Returns
 * `{ coords: Float64Array(n × 2), labels: Int32Array(n), topics: k }`.
 */
/** PCA, then topics by k-means on the reduced unit vectors: `{ reduced, unit, labels, topics }`. */
function reduceAndCluster(vectors, n, dims, seed) {
  const reduced = pca(vectors, n, dims, PCA_DIMS, seed);
  const unit = normalizeRows(Float64Array.from(reduced.data), n, reduced.dims);
  const k = Math.min(topicCount(n), n);
  const labels = n > 0 ? kmeans(unit, n, reduced.dims, k, seed ^ 0x5bd1e995) : new Int32Array(0);
  return { reduced, unit, labels, topics: k };
}

/** Topics alone, the same as `projectAndCluster` finds for the same input: `{ labels, topics }`. */
function cluster(vectors, n, dims, { seed = DEFAULT_SEED } = {}) {
  const { labels, topics } = reduceAndCluster(vectors, n, dims, seed);
  return { labels, topics };
}

function projectAndCluster(vectors, n, dims, { seed = DEFAULT_SEED, epochs = EPOCHS, onEpoch = () => {} } = {}) {
  const { reduced, unit, labels, topics } = reduceAndCluster(vectors, n, dims, seed);
  const rd = reduced.dims;
  const coords = new Float64Array(n * 2);
  if (n >= 4 && rd >= 2) {
    const rows = [];
    for (let i = 0; i < n; i++) rows.push(Array.from(unit.subarray(i * rd, i * rd + rd)));
    const umap = new UMAP({
      nComponents: 2,
      nNeighbors: Math.min(NEIGHBOURS, n - 1),
      minDist: 0.1,
      nEpochs: epochs,
      random: rng(seed).next,
    });
    // umap-js also builds a search graph for placing new points later
    // (transform); a map never adds points that way, and on the atlas
    // benchmark's 10,000 posts the graph costs seconds.
    umap.makeSearchGraph = () => null;
    const total = umap.initializeFit(rows);
    initialiseFromComponents(umap.getEmbedding(), reduced.data, n, rd);
    for (let e = 0; e < total; e++) {
      umap.step();
      if (e % 10 === 9 || e === total - 1) onEpoch(e + 1, total);
    }
    umap.getEmbedding().forEach(([x, y], i) => {
      coords[i * 2] = x;
      coords[i * 2 + 1] = y;
    });
  } else {
    // Too few posts for a neighbourhood graph: their first two components.
    for (let i = 0; i < n; i++) {
      coords[i * 2] = rd > 0 ? reduced.data[i * rd] : 0;
      coords[i * 2 + 1] = rd > 1 ? reduced.data[i * rd + 1] : 0;
    }
  }
  return { coords, labels, topics };
}

module.exports = { projectAndCluster, cluster, kmeans, topicCount, PCA_DIMS, EPOCHS };
