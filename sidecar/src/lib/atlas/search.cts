// Hybrid ranking for content search: BM25 from the full-text index and vector
// similarity, fused by reciprocal rank.

import { kmeans } from './kmeans.cjs';
import type { CorpusPost } from './vectors.cjs';

export const RRF_K = 60;

/** A coarse index of unit vectors: cells, their centres and the rows filed under each. */
export interface Ivf {
  cells: number;
  /** cells × dims, unit rows. */
  centroids: Float32Array;
  /** The rows of cell c are members[offsets[c]] up to members[offsets[c + 1]]. */
  offsets: Int32Array;
  members: Int32Array;
}

/**
 * An FTS5 expression for what the user typed: each word quoted (so no input
 * is read as query syntax) and matched as a prefix, any word may match.
 * Null when nothing searchable is left.
 */
export function ftsExpression(text: unknown): string | null {
  const terms = [...new Set((String(text).normalize('NFKC').toLowerCase().match(/[\p{L}\p{N}]+/gu) || []).filter((w) => w.length >= 2))];
  if (!terms.length) return null;
  return terms
    .slice(0, 32)
    .map((w) => `"${w.replace(/"/g, '""')}"*`)
    .join(' OR ');
}

/** Indices of the k largest scores, best first (ties by index). */
export function topIndices(scores: ArrayLike<number>, k: number): number[] {
  const n = scores.length;
  if (k >= n) return [...Array(n).keys()].sort((a, b) => scores[b] - scores[a] || a - b);
  // A bounded min-heap over (score, index) keeps this O(n log k).
  const heap: number[] = [];
  const worse = (a: number, b: number): boolean => scores[a] < scores[b] || (scores[a] === scores[b] && a > b);
  const up = (i: number): void => {
    while (i > 0) {
      const p = (i - 1) >> 1;
      if (!worse(heap[i], heap[p])) break;
      [heap[i], heap[p]] = [heap[p], heap[i]];
      i = p;
    }
  };
  const down = (i: number): void => {
    for (;;) {
      const l = 2 * i + 1;
      const r = l + 1;
      let m = i;
      if (l < heap.length && worse(heap[l], heap[m])) m = l;
      if (r < heap.length && worse(heap[r], heap[m])) m = r;
      if (m === i) return;
      [heap[i], heap[m]] = [heap[m], heap[i]];
      i = m;
    }
  };
  for (let i = 0; i < n; i++) {
    if (heap.length < k) {
      heap.push(i);
      up(heap.length - 1);
    } else if (worse(heap[0], i)) {
      heap[0] = i;
      down(0);
    }
  }
  return heap.sort((a, b) => scores[b] - scores[a] || a - b);
}

/** Cosine similarities of a unit query against n unit rows (Float32Array, n × dims). */
export function similarities(vectors: ArrayLike<number>, n: number, dims: number, query: ArrayLike<number>): Float32Array {
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    let s = 0;
    const o = i * dims;
    for (let j = 0; j < dims; j++) s += vectors[o + j] * query[j];
    out[i] = s;
  }
  return out;
}

/** Cells that a row is filed under by comparing it with every centre; above, through groups of centres. */
const EXACT_CELLS = 64;
/** Groups of centres a row is compared with when the cells are many. */
const GROUP_PROBE = 3;

/**
 * A coarse index of unit vectors (inverted file): cells from spherical
 * k-means on a sample, every row filed under its nearest cell. Below 2,000
 * rows it is not worth it and null is returned. Above EXACT_CELLS cells the
 * centres are themselves grouped (about √cells groups) and a row is compared
 * only with the centres of its GROUP_PROBE nearest groups: filing 456,948
 * posts under 676 cells against every centre took 99 s of the first search
 * on the large simulated world (bench/sidecar/atlas-search-scale.bench.cjs).
 */
export function buildIvf(vectors: Float32Array | Float64Array, n: number, dims: number, seed = 0x1f1f, cellCount?: number): Ivf | null {
  if (n < 2000) return null;
  const cells = cellCount ?? Math.min(1024, Math.round(Math.sqrt(n)));
  const step = Math.max(1, Math.floor(n / 4000));
  const sampleRows: number[] = [];
  for (let i = 0; i < n; i += step) sampleRows.push(i);
  const sample = new Float32Array(sampleRows.length * dims);
  sampleRows.forEach((r, j) => sample.set(vectors.subarray(r * dims, (r + 1) * dims), j * dims));
  const centroids = new Float64Array(cells * dims);
  kmeans(sample, sampleRows.length, dims, cells, seed, { iterations: 6, centresOut: centroids });
  // The centres each row is compared with: all of them, or those of its nearest groups.
  let candidates: (row: number) => ArrayLike<number>;
  if (cells <= EXACT_CELLS) {
    const all = Int32Array.from({ length: cells }, (_, c) => c);
    candidates = () => all;
  } else {
    const k = Math.round(Math.sqrt(cells));
    const allCentres = new Float64Array(k * dims);
    const groupOf = kmeans(Float32Array.from(centroids), cells, dims, k, seed + 1, { iterations: 10, centresOut: allCentres });
    const members: number[][] = Array.from({ length: k }, () => []);
    groupOf.forEach((g, c) => members[g].push(c));
    // Only groups that hold a centre.
    const kept = [...members.keys()].filter((g) => members[g].length);
    const inGroup = kept.map((g) => members[g]);
    const groups = kept.length;
    const groupCentres = new Float64Array(groups * dims);
    kept.forEach((g, i) => groupCentres.set(allCentres.subarray(g * dims, (g + 1) * dims), i * dims));
    const probe = Math.min(GROUP_PROBE, groups);
    candidates = (row) => {
      const o = row * dims;
      const sims = new Float64Array(groups);
      for (let g = 0; g < groups; g++) {
        let s = 0;
        const go = g * dims;
        for (let j = 0; j < dims; j++) s += vectors[o + j] * groupCentres[go + j];
        sims[g] = s;
      }
      return topIndices(sims, probe).flatMap((g) => inGroup[g]);
    };
  }
  const cellOf = new Int32Array(n);
  const sizes = new Int32Array(cells);
  for (let i = 0; i < n; i++) {
    let best = 0;
    let bs = -Infinity;
    const o = i * dims;
    const list = candidates(i);
    for (let t = 0; t < list.length; t++) {
      const c = list[t];
      let s = 0;
      const co = c * dims;
      for (let j = 0; j < dims; j++) s += vectors[o + j] * centroids[co + j];
      if (s > bs) {
        bs = s;
        best = c;
      }
    }
    cellOf[i] = best;
    sizes[best]++;
  }
  const offsets = new Int32Array(cells + 1);
  for (let c = 0; c < cells; c++) offsets[c + 1] = offsets[c] + sizes[c];
  const fill = offsets.slice(0, cells);
  const members = new Int32Array(n);
  for (let i = 0; i < n; i++) members[fill[cellOf[i]]++] = i;
  return { cells, centroids: Float32Array.from(centroids), offsets, members };
}

/**
 * Rows an inverted-file search reads at most (unless 8 k are wanted): on the
 * large simulated world (456,948 posts, 676 cells) the 250 nearest found
 * reading 8,000 rows were 98.5 % of those found reading all of them, and
 * n / 12 rows (38,079) made the search p50 grow with the posts
 * (bench/sidecar/atlas-search-scale.bench.cjs).
 */
const MAX_PROBED_ROWS = 8000;

/**
 * The k rows most similar to unit query q, best first, as [{row, sim}].
 * With an inverted file only the cells nearest to q are scored, until
 * max(8 k, min(n / 12, MAX_PROBED_ROWS)) rows are in: the search benchmark
 * (p50 ≤ 3 × a bare FTS5 query over 50,000 posts) needs this; brute force
 * reads all n.
 */
export function nearest(vectors: ArrayLike<number>, n: number, dims: number, q: ArrayLike<number>, k: number, ivf: Ivf | null | undefined): { row: number; sim: number }[] {
  let rows: Int32Array | undefined;
  if (ivf) {
    const cellSims = similarities(ivf.centroids, ivf.cells, dims, q);
    const want = Math.max(8 * k, Math.min(Math.ceil(n / 12), MAX_PROBED_ROWS));
    const picked: number[] = [];
    let count = 0;
    for (const c of topIndices(cellSims, ivf.cells)) {
      picked.push(c);
      count += ivf.offsets[c + 1] - ivf.offsets[c];
      if (count >= want) break;
    }
    rows = new Int32Array(count);
    let at = 0;
    for (const c of picked) for (let m = ivf.offsets[c]; m < ivf.offsets[c + 1]; m++) rows[at++] = ivf.members[m];
  }
  const m = rows ? rows.length : n;
  const sims = new Float32Array(m);
  for (let t = 0; t < m; t++) {
    const o = (rows ? rows[t] : t) * dims;
    let s = 0;
    for (let j = 0; j < dims; j++) s += vectors[o + j] * q[j];
    sims[t] = s;
  }
  return topIndices(sims, k).map((t) => ({ row: rows ? rows[t] : t, sim: sims[t] }));
}

/**
 * Reciprocal rank fusion of ranked lists of keys: each key scores the sum of
 * 1 / (60 + rank) over the lists it is in. Returns [{key, score}] best first.
 */
export function fuse(lists: readonly (readonly string[])[], limit: number): { key: string; score: number }[] {
  const score = new Map<string, number>();
  for (const list of lists) list.forEach((key, rank) => score.set(key, (score.get(key) || 0) + 1 / (RRF_K + rank + 1)));
  return [...score]
    .map(([key, s]) => ({ key, score: s }))
    .sort((a, b) => b.score - a.score || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0))
    .slice(0, limit);
}

/** Share rate of a post: forwards ÷ views × 100 with two decimals; 0 without views. */
export function shareRate(views: number, forwards: number): number {
  return views > 0 ? Math.round(((forwards || 0) / views) * 10000) / 100 : 0;
}

/** A post among the search results. */
export interface FoundPost {
  handle: string;
  rawId: number;
  date: string | undefined;
  text: string;
  views: number;
  reactions: number;
  forwards: number;
  sr: number;
}

/**
 * The search answer from fused ranks: every match, the channels ranked by the
 * sum of their matches' scores, and the first `limit` posts in full. Keys are
 * `handle|raw_id`; those not among `posts` (via `rowOf`) are left out.
 */
export function rankedAnswer(
  fused: readonly { key: string; score: number }[],
  posts: readonly CorpusPost[],
  rowOf: ReadonlyMap<string, number>,
  limit: number,
): { matches: { handle: string; rawId: number }[]; channels: { handle: string; score: number; hits: number }[]; posts: FoundPost[] } {
  const found = fused.filter((f) => rowOf.has(f.key)).map((f) => ({ post: posts[rowOf.get(f.key) as number], score: f.score }));
  const perChannel = new Map<string, { handle: string; score: number; hits: number }>();
  for (const { post, score } of found) {
    const c = perChannel.get(post.handle) || { handle: post.handle, score: 0, hits: 0 };
    c.score += score;
    c.hits++;
    perChannel.set(post.handle, c);
  }
  const channels = [...perChannel.values()]
    .map((c) => ({ ...c, score: Math.round(c.score * 1e4) / 1e4 }))
    .sort((a, b) => b.score - a.score || b.hits - a.hits || (a.handle < b.handle ? -1 : 1));
  return {
    matches: found.map(({ post }) => ({ handle: post.handle, rawId: post.raw_id })),
    channels,
    posts: found.slice(0, limit).map(({ post: p }) => ({
      handle: p.handle,
      rawId: p.raw_id,
      date: p.published_at,
      text: p.text,
      views: p.views || 0,
      reactions: p.reactions || 0,
      forwards: p.forwards || 0,
      sr: shareRate(p.views || 0, p.forwards || 0),
    })),
  };
}
