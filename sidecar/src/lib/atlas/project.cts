// From post vectors to a map: principal components down to at most 50
// dimensions, a seeded UMAP to two, and topics as spherical k-means clusters
// of the reduced vectors. Equal input gives an equal map.

import { UMAP } from 'umap-js';
import { pca, normalizeRows, dotRows } from './linalg.cjs';
import { kmeans } from './kmeans.cjs';
import { buildIvf, type Ivf } from './search.cjs';
import { mix, rng } from '../sim/random.cjs';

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
  return nearestIn(unit, n, dims, count, buildIvf(unit, n, dims), null);
}

/**
 * The `count` nearest of n fitted unit rows (`base`) to each of m other unit
 * rows (`queries`), searched the same way as nearestRows; `ivf` is the
 * fitted rows' search index (null below 2,000 rows), built once for every
 * batch of queries.
 */
export function nearestFitted(base: Float32Array | Float64Array, n: number, queries: Float32Array | Float64Array, m: number, dims: number, count: number, ivf: Ivf | null): Neighbours {
  return nearestIn(base, n, dims, count, ivf, { rows: queries, m });
}

/** Rows filed under the nearest cell of an index: the rows of cell c are members[offsets[c]] up to members[offsets[c + 1]]. */
function fileUnder(ivf: Ivf | null, rows: Float32Array | Float64Array, m: number, dims: number): { offsets: Int32Array; members: Int32Array } {
  if (!ivf) return { offsets: Int32Array.of(0, m), members: Int32Array.from({ length: m }, (_, i) => i) };
  const sims = dotRows(rows, m, ivf.centroids, ivf.cells, dims);
  const cellOf = new Int32Array(m);
  const sizes = new Int32Array(ivf.cells);
  for (let i = 0; i < m; i++) {
    let best = 0;
    for (let c = 1; c < ivf.cells; c++) if (sims[i * ivf.cells + c] > sims[i * ivf.cells + best]) best = c;
    cellOf[i] = best;
    sizes[best]++;
  }
  const offsets = new Int32Array(ivf.cells + 1);
  for (let c = 0; c < ivf.cells; c++) offsets[c + 1] = offsets[c] + sizes[c];
  const fill = offsets.slice(0, ivf.cells);
  const members = new Int32Array(m);
  for (let i = 0; i < m; i++) members[fill[cellOf[i]]++] = i;
  return { offsets, members };
}

/**
 * Neighbours among `base` of the base rows themselves (`queries` null: each
 * row's own first) or of other rows (each under its nearest cell).
 */
function nearestIn(base: Float32Array | Float64Array, n: number, dims: number, count: number, ivf: Ivf | null, queries: { rows: Float32Array | Float64Array; m: number } | null): Neighbours {
  const cells = ivf ? ivf.cells : 1;
  const offsets = ivf ? ivf.offsets : Int32Array.of(0, n);
  const members = ivf ? ivf.members : Int32Array.from({ length: n }, (_, i) => i);
  const asking = queries ? fileUnder(ivf, queries.rows, queries.m, dims) : { offsets, members };
  const askRows = queries ? queries.rows : base;
  const cellSims = ivf ? dotRows(ivf.centroids, cells, ivf.centroids, cells, dims, true) : Float64Array.of(1);
  const total = queries ? queries.m : n;
  const indices: number[][] = new Array(total);
  const distances: number[][] = new Array(total);
  const bestRow = new Int32Array(count);
  const bestSim = new Float64Array(count);
  const gather = (from: Float32Array | Float64Array, rows: Int32Array, start: number, end: number): Float64Array => {
    const out = new Float64Array((end - start) * dims);
    for (let t = start; t < end; t++) out.set(from.subarray(rows[t] * dims, rows[t] * dims + dims), (t - start) * dims);
    return out;
  };
  for (let c = 0; c < cells; c++) {
    if (asking.offsets[c + 1] === asking.offsets[c]) continue;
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
    const candidateRows = gather(base, candidates, 0, size);
    for (let from = asking.offsets[c]; from < asking.offsets[c + 1]; from += 128) {
      const to = Math.min(from + 128, asking.offsets[c + 1]);
      const sims = dotRows(gather(askRows, asking.members, from, to), to - from, candidateRows, size, dims);
      for (let r = 0; r < to - from; r++) {
        const asker = asking.members[from + r];
        // A base row is its own nearest; another row has no place kept for itself.
        const self = queries ? -1 : asker;
        const floor = queries ? 0 : 1;
        bestRow.fill(-1);
        bestSim.fill(-Infinity);
        let kept = 0;
        if (!queries) {
          bestRow[0] = self;
          bestSim[0] = Infinity;
          kept = 1;
        }
        for (let t = 0; t < size; t++) {
          const row = candidates[t];
          const sim = sims[r * size + t];
          if (row === self || (kept === count && !(sim > bestSim[count - 1] || (sim === bestSim[count - 1] && row < bestRow[count - 1])))) continue;
          let p = kept < count ? kept++ : count - 1;
          while (p > floor && (bestSim[p - 1] < sim || (bestSim[p - 1] === sim && bestRow[p - 1] > row))) {
            bestSim[p] = bestSim[p - 1];
            bestRow[p] = bestRow[p - 1];
            p--;
          }
          bestSim[p] = sim;
          bestRow[p] = row;
        }
        indices[asker] = Array.from(bestRow.subarray(0, kept));
        distances[asker] = Array.from(bestSim.subarray(0, kept), (x, i) => (i === 0 && !queries ? 0 : Math.sqrt(Math.max(0, 2 - 2 * x))));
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

/**
 * The order of a map's posts when only some are fitted: by a hash of each
 * post's key, so the first `fitted` are a sample spread over every channel
 * and time, the same whatever order the archive hands them out in, and the
 * rest, placed in that order, fill the whole map evenly while it grows.
 */
export function sampleOrder(keys: readonly string[]): Int32Array {
  const hashes = keys.map((k) => mix('atlas-sample', k));
  return Int32Array.from(keys.keys()).sort((a, b) => hashes[a] - hashes[b] || (keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : 0));
}

/**
 * Membership strengths of a post's fitted neighbours at distances `d`
 * (nearest first), as umap-js weighs a neighbourhood: 1 for the nearest,
 * exp(−(d − ρ) ÷ σ) beyond it, σ chosen so they sum to log2(k).
 */
export function memberships(d: readonly number[]): number[] {
  const target = Math.log2(Math.max(2, d.length));
  const rho = d.find((x) => x > 0) ?? 0;
  let lo = 0;
  let hi = Infinity;
  let sigma = 1;
  for (let it = 0; it < 64; it++) {
    let sum = 0;
    for (const x of d) sum += x > rho ? Math.exp(-(x - rho) / sigma) : 1;
    if (Math.abs(sum - target) < 1e-5) break;
    if (sum > target) {
      hi = sigma;
      sigma = (lo + hi) / 2;
    } else {
      lo = sigma;
      sigma = hi === Infinity ? sigma * 2 : (lo + hi) / 2;
    }
  }
  return d.map((x) => (x > rho ? Math.exp(-(x - rho) / sigma) : 1));
}

/** Places and topics of posts placed among fitted ones. */
export interface Placement {
  coords: Float64Array;
  labels: Int32Array;
}

/**
 * Posts placed by their fitted neighbours (`knn`, into the fitted posts'
 * `coords` and `labels`): each at the average of its neighbours' places
 * weighted by their membership strengths, which is where umap-js's own
 * `transform` starts a new point; umap-js then moves it for a few more
 * epochs against the fitted layout. Left at that start, a placed post always
 * lies within the fitted map's extent (the page never rescales the dots it
 * has drawn) and costs no epochs. Its topic is its neighbours' by weight.
 */
export function placeByNeighbours(knn: Neighbours, coords: ArrayLike<number>, labels: ArrayLike<number>, topics: number): Placement {
  const m = knn.indices.length;
  const out = new Float64Array(m * 2);
  const outLabels = new Int32Array(m);
  const votes = new Float64Array(Math.max(1, topics));
  for (let i = 0; i < m; i++) {
    const rows = knn.indices[i];
    const w = memberships(knn.distances[i]);
    let sx = 0;
    let sy = 0;
    let sum = 0;
    votes.fill(0);
    for (let j = 0; j < rows.length; j++) {
      sx += w[j] * coords[rows[j] * 2];
      sy += w[j] * coords[rows[j] * 2 + 1];
      sum += w[j];
      votes[labels[rows[j]]] += w[j];
    }
    out[i * 2] = sum > 0 ? sx / sum : 0;
    out[i * 2 + 1] = sum > 0 ? sy / sum : 0;
    let best = 0;
    for (let t = 1; t < votes.length; t++) if (votes[t] > votes[best]) best = t;
    outLabels[i] = best;
  }
  return { coords: out, labels: outLabels };
}

export interface PlaceOptions {
  seed?: number;
  /** Posts placed per part. */
  part?: number;
  /** Called with each part's places, in order: the first post of the part and its places. */
  onPart?: (from: number, placed: Placement) => void;
}

/**
 * Places m posts (`rest`, m × dims unit rows) on a map fitted on s others
 * (`fitted`, whose places and topics are `coords` and `labels`): their
 * nearest fitted neighbours are sought in the principal components of the
 * fitted posts, as the fit found its own, a part at a time.
 */
export function placeRows(fitted: Float32Array, s: number, rest: Float32Array, m: number, dims: number, coords: ArrayLike<number>, labels: ArrayLike<number>, topics: number, { seed = DEFAULT_SEED, part = 5000, onPart = () => {} }: PlaceOptions = {}): void {
  if (s === 0 || m === 0) return;
  const reduced = pca(fitted, s, dims, PCA_DIMS, seed);
  const rd = reduced.dims;
  const base = normalizeRows(Float64Array.from(reduced.data), s, rd);
  const ivf = buildIvf(base, s, rd);
  const count = Math.min(NEIGHBOURS, s);
  for (let from = 0; from < m; from += part) {
    const to = Math.min(from + part, m);
    const queries = normalizeRows(reduced.project(rest.subarray(from * dims, to * dims), to - from), to - from, rd);
    onPart(from, placeByNeighbours(nearestFitted(base, s, queries, to - from, rd, count, ivf), coords, labels, topics));
  }
}
