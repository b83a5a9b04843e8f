// Spherical k-means of unit rows: the atlas's topics and the cells of its
// search index.

import { dotRows, normalizeRows } from './linalg.cjs';
import { rng } from '../sim/random.cjs';

/** Spherical k-means (k-means++ start) of unit rows; returns each row's cluster. */
export function kmeans(
  data: ArrayLike<number> & { subarray(begin: number, end: number): ArrayLike<number> },
  n: number,
  dims: number,
  k: number,
  seed: number,
  { iterations = 30, centresOut = null }: { iterations?: number; centresOut?: Float64Array | null } = {},
): Int32Array {
  const rand = rng(seed).next;
  const centres = new Float64Array(k * dims);
  const best = new Float64Array(n).fill(Infinity);
  const dist = (i: number, c: number): number => {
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
