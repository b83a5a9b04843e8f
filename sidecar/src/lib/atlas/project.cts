// From post vectors to a map: principal components down to at most 50
// dimensions, a seeded UMAP to two, and topics as spherical k-means clusters
// of the reduced vectors. Equal input gives an equal map.

import { UMAP } from 'umap-js';
import { pca, normalizeRows, dotRows } from './linalg.cjs';
import { kmeans } from './kmeans.cjs';
import { buildIvf } from './search.cjs';
import { rng } from '../sim/random.cjs';

export { kmeans };

export const PCA_DIMS = 50;
const NEIGHBOURS = 15;
// umap-js starts from random positions and so runs 500 epochs up to 2,500
// points, falling to 200 from 7,500 up. Started from the first two principal
// components instead, the layout settles in far fewer: at 50 the themes of
// the atlas benchmark's 10,000 posts stand as far apart as at 100 or as in
// umap-js's own 200, and the pipeline stays ≤ 0.6 × plain umap-js.
export const EPOCHS = 50;
const DEFAULT_SEED = 0x61746c61;
/** Cells of the search index whose rows a row's neighbours are sought among. */
const PROBE_CELLS = 12;

/** Each row's nearest rows (itself first) and their euclidean distances, as umap-js takes them. */
export interface Neighbours {
  indices: number[][];
  distances: number[][];
}

/** What umap-js reads of its fuzzy neighbour graph. */
export interface FuzzyGraph {
  nRows: number;
  nCols: number;
  getValues(): number[];
  map(fn: (value: number, row: number, col: number) => number): FuzzyGraph;
  getAll(): { value: number; row: number; col: number }[];
}

/**
 * The parts of umap-js's UMAP that the map replaces or reads: private in its
 * types, stable in its 1.4 sources (the version is pinned).
 */
interface UmapInternals {
  knnIndices: number[][];
  knnDistances: number[][];
  localConnectivity: number;
  smoothKNNDistance(distances: number[][], k: number, localConnectivity: number): { sigmas: number[]; rhos: number[] };
  computeMembershipStrengths(indices: number[][], distances: number[][], sigmas: number[], rhos: number[]): { rows: number[]; cols: number[]; vals: number[] };
  makeSearchGraph: (x: unknown) => unknown;
  fuzzySimplicialSet: (x: unknown, nNeighbors: number, mix: number) => FuzzyGraph;
}

/** Topics of n posts: each post's cluster and how many clusters there are. */
export interface Clusters {
  labels: Int32Array;
  topics: number;
}

/** A laid-out map: n × 2 coordinates besides the topics. */
export interface Projection extends Clusters {
  coords: Float64Array;
}

export interface ProjectOptions {
  seed?: number;
  epochs?: number;
  /** Called every ten epochs and at the last. */
  onEpoch?: (done: number, total: number) => void;
}

/** How many topics a map of n posts gets. */
export function topicCount(n: number): number {
  if (n < 4) return Math.max(1, n);
  return Math.max(2, Math.min(24, Math.round(Math.sqrt(n / 6))));
}

/**
 * The `count` nearest of n unit rows to each row (itself first, at distance
 * 0), as umap-js takes them: indices and euclidean distances, nearest first.
 * From 2,000 rows on, rows are filed in the cells of the search index and
 * each cell's rows are compared with the rows of the cells nearest to it,
 * two rows against four at a time; below, every pair is compared. umap-js's
 * own search (random projection trees, then neighbour descent one pair at a
 * time) took a fifth of the map's time on the atlas benchmark's 10,000 posts.
 */
export function nearestRows(unit: Float32Array | Float64Array, n: number, dims: number, count: number): Neighbours {
  const ivf = buildIvf(unit, n, dims);
  const cells = ivf ? ivf.cells : 1;
  const offsets = ivf ? ivf.offsets : Int32Array.of(0, n);
  const members = ivf ? ivf.members : Int32Array.from({ length: n }, (_, i) => i);
  const cellSims = ivf ? dotRows(ivf.centroids, cells, ivf.centroids, cells, dims, true) : Float64Array.of(1);
  const indices: number[][] = new Array(n);
  const distances: number[][] = new Array(n);
  const bestRow = new Int32Array(count);
  const bestSim = new Float64Array(count);
  const gather = (rows: Int32Array, from: number, to: number): Float64Array => {
    const out = new Float64Array((to - from) * dims);
    for (let t = from; t < to; t++) out.set(unit.subarray(rows[t] * dims, rows[t] * dims + dims), (t - from) * dims);
    return out;
  };
  for (let c = 0; c < cells; c++) {
    if (offsets[c + 1] === offsets[c]) continue;
    // This cell first, then the nearest others until enough rows are in.
    const order = [...Array(cells).keys()].sort((a, b) => (a === c ? -1 : b === c ? 1 : cellSims[c * cells + b] - cellSims[c * cells + a] || a - b));
    const picked: number[] = [];
    let size = 0;
    for (const o of order) {
      if (picked.length >= PROBE_CELLS && size >= 4 * count) break;
      picked.push(o);
      size += offsets[o + 1] - offsets[o];
    }
    const candidates = new Int32Array(size);
    let at = 0;
    for (const o of picked) for (let m = offsets[o]; m < offsets[o + 1]; m++) candidates[at++] = members[m];
    const candidateRows = gather(candidates, 0, size);
    for (let from = offsets[c]; from < offsets[c + 1]; from += 128) {
      const to = Math.min(from + 128, offsets[c + 1]);
      const sims = dotRows(gather(members, from, to), to - from, candidateRows, size, dims);
      for (let r = 0; r < to - from; r++) {
        const self = members[from + r];
        bestRow.fill(-1);
        bestSim.fill(-Infinity);
        bestRow[0] = self;
        bestSim[0] = Infinity;
        let kept = 1;
        for (let t = 0; t < size; t++) {
          const row = candidates[t];
          const sim = sims[r * size + t];
          if (row === self || (kept === count && !(sim > bestSim[count - 1] || (sim === bestSim[count - 1] && row < bestRow[count - 1])))) continue;
          let p = kept < count ? kept++ : count - 1;
          while (p > 1 && (bestSim[p - 1] < sim || (bestSim[p - 1] === sim && bestRow[p - 1] > row))) {
            bestSim[p] = bestSim[p - 1];
            bestRow[p] = bestRow[p - 1];
            p--;
          }
          bestSim[p] = sim;
          bestRow[p] = row;
        }
        indices[self] = Array.from(bestRow.subarray(0, kept));
        distances[self] = Array.from(bestSim.subarray(0, kept), (x, i) => (i === 0 ? 0 : Math.sqrt(Math.max(0, 2 - 2 * x))));
      }
    }
  }
  return { indices, distances };
}

/**
 * The fuzzy union of umap-js's neighbour graph (the membership strengths of
 * each row's neighbours, s, joined with the transpose's, t, as
 * (s + t − s·t)·mix + s·t·(1 − mix)), the same numbers in the same order of
 * operations as umap-js's own, without its sparse matrices keyed by "row:col"
 * strings: those took a quarter of the map's time on the atlas benchmark's
 * 10,000 posts (pipeline ≤ 0.6 × plain umap-js). Offers what umap-js reads
 * of its graph: nRows, nCols, getValues, map and getAll (by row, then column).
 */
export function fuzzyGraph(umap: UMAP, n: number, nNeighbors: number, mix: number): FuzzyGraph {
  const inner = umap as unknown as UmapInternals;
  const { sigmas, rhos } = inner.smoothKNNDistance(inner.knnDistances, nNeighbors, inner.localConnectivity);
  const { rows, cols, vals } = inner.computeMembershipStrengths(inner.knnIndices, inner.knnDistances, sigmas, rhos);
  // Each row's own entries, sorted by column.
  const perRow: number[][] = Array.from({ length: n }, () => []);
  for (let e = 0; e < vals.length; e++) perRow[rows[e]].push(e);
  for (const list of perRow) list.sort((x, y) => cols[x] - cols[y]);
  const strength = (r: number, c: number): number => {
    for (const e of perRow[r]) if (cols[e] === c) return vals[e];
    return 0;
  };
  const entries = new Map<number, number>();
  for (let e = 0; e < vals.length; e++) {
    for (const [r, c] of [
      [rows[e], cols[e]],
      [cols[e], rows[e]],
    ]) {
      const key = r * n + c;
      if (entries.has(key)) continue;
      const s = strength(r, c);
      const t = strength(c, r);
      const prod = s * t;
      entries.set(key, ((s + t - prod) * mix) + prod * (1 - mix));
    }
  }
  const keys = Float64Array.from(entries.keys()).sort();
  return sortedGraph(
    n,
    Int32Array.from(keys, (k) => Math.floor(k / n)),
    Int32Array.from(keys, (k) => k % n),
    Float64Array.from(keys, (k) => entries.get(k) as number),
  );
}

function sortedGraph(n: number, rows: Int32Array, cols: Int32Array, values: Float64Array): FuzzyGraph {
  return {
    nRows: n,
    nCols: n,
    getValues: () => Array.from(values),
    map: (fn) => sortedGraph(n, rows, cols, values.map((v, i) => fn(v, rows[i], cols[i]))),
    getAll: () => Array.from(values, (value, i) => ({ value, row: rows[i], col: cols[i] })),
  };
}

/** Puts the layout's start on the first two components, spread over ±10 as umap-js's own start is. */
function initialiseFromComponents(embedding: number[][], data: Float64Array, n: number, dims: number): void {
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

/** PCA, then topics by k-means on the reduced unit vectors: `{ reduced, unit, labels, topics }`. */
function reduceAndCluster(vectors: ArrayLike<number>, n: number, dims: number, seed: number): { reduced: { data: Float64Array; dims: number }; unit: Float64Array; labels: Int32Array; topics: number } {
  const reduced = pca(vectors, n, dims, PCA_DIMS, seed);
  const unit = normalizeRows(Float64Array.from(reduced.data), n, reduced.dims);
  const k = Math.min(topicCount(n), n);
  const labels = n > 0 ? kmeans(unit, n, reduced.dims, k, seed ^ 0x5bd1e995) : new Int32Array(0);
  return { reduced, unit, labels, topics: k };
}

/** Topics alone, the same as `projectAndCluster` finds for the same input: `{ labels, topics }`. */
export function cluster(vectors: ArrayLike<number>, n: number, dims: number, { seed = DEFAULT_SEED }: { seed?: number } = {}): Clusters {
  const { labels, topics } = reduceAndCluster(vectors, n, dims, seed);
  return { labels, topics };
}

/**
 * Lays out n unit vectors (Float32Array, n × dims) on a plane and clusters
 * them. `onEpoch(done, total)` is called while UMAP runs. Returns
 * `{ coords: Float64Array(n × 2), labels: Int32Array(n), topics: k }`.
 */
export function projectAndCluster(vectors: ArrayLike<number>, n: number, dims: number, { seed = DEFAULT_SEED, epochs = EPOCHS, onEpoch = () => {} }: ProjectOptions = {}): Projection {
  const { reduced, unit, labels, topics } = reduceAndCluster(vectors, n, dims, seed);
  const rd = reduced.dims;
  const coords = new Float64Array(n * 2);
  if (n >= 4 && rd >= 2) {
    const rows: number[][] = [];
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
    const inner = umap as unknown as UmapInternals;
    inner.makeSearchGraph = () => null;
    const knn = nearestRows(unit, n, rd, Math.min(NEIGHBOURS, n - 1));
    umap.setPrecomputedKNN(knn.indices, knn.distances);
    inner.fuzzySimplicialSet = (_x, nNeighbors, mix) => fuzzyGraph(umap, n, nNeighbors, mix);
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
