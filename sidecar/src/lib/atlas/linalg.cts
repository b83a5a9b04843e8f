// Dense and sparse linear algebra for the atlas: a seeded randomized truncated
// SVD over any matrix that can multiply by a block of vectors, the symmetric
// eigen decomposition it needs, and row normalisation. Matrices are flat
// row-major Float64Arrays with their shape passed beside them.

import { rng } from '../sim/random.cjs';

/** A flat row-major matrix or vector of numbers. */
export type Numbers = Float32Array | Float64Array;

/** Standard normal samples from a seed. */
export function gaussian(seed: number): () => number {
  return rng(seed).normal;
}

/** One Jacobi rotation in the (p, q) plane: A ← JᵀAJ, V ← VJ. Apart so that it gets optimised. */
function rotate(a: Float64Array, v: Float64Array, n: number, p: number, q: number, c: number, s: number): void {
  for (let k = 0; k < n; k++) {
    const kp = k * n + p;
    const kq = k * n + q;
    const akp = a[kp];
    const akq = a[kq];
    a[kp] = c * akp - s * akq;
    a[kq] = s * akp + c * akq;
  }
  const rp = p * n;
  const rq = q * n;
  for (let k = 0; k < n; k++) {
    const apk = a[rp + k];
    const aqk = a[rq + k];
    a[rp + k] = c * apk - s * aqk;
    a[rq + k] = s * apk + c * aqk;
  }
  for (let k = 0; k < n; k++) {
    const kp = k * n + p;
    const kq = k * n + q;
    const vkp = v[kp];
    const vkq = v[kq];
    v[kp] = c * vkp - s * vkq;
    v[kq] = s * vkp + c * vkq;
  }
}

/**
 * Eigen decomposition of a symmetric n × n matrix (cyclic Jacobi).
 * Returns eigenvalues in descending order and the matching eigenvectors as
 * the columns of a row-major n × n matrix.
 */
export function symmetricEigen(matrix: ArrayLike<number>, n: number): { values: Float64Array; vectors: Float64Array } {
  const a = Float64Array.from(matrix);
  const v = new Float64Array(n * n);
  for (let i = 0; i < n; i++) v[i * n + i] = 1;
  for (let sweep = 0; sweep < 60; sweep++) {
    let off = 0;
    let diag = 0;
    for (let i = 0; i < n; i++) {
      diag += a[i * n + i] * a[i * n + i];
      for (let j = i + 1; j < n; j++) off += a[i * n + j] * a[i * n + j];
    }
    if (off <= 1e-24 * Math.max(diag, 1e-300)) break;
    for (let p = 0; p < n; p++) {
      for (let q = p + 1; q < n; q++) {
        const apq = a[p * n + q];
        const app = a[p * n + p];
        const aqq = a[q * n + q];
        // Already negligible next to its diagonal: rotating changes nothing.
        if (Math.abs(apq) <= 1e-17 * Math.sqrt(Math.abs(app * aqq)) || Math.abs(apq) < 1e-300) continue;
        const theta = (aqq - app) / (2 * apq);
        const t = Math.sign(theta || 1) / (Math.abs(theta) + Math.sqrt(theta * theta + 1));
        const c = 1 / Math.sqrt(t * t + 1);
        rotate(a, v, n, p, q, c, t * c);
      }
    }
  }
  const order = [...Array(n).keys()].sort((i, j) => a[j * n + j] - a[i * n + i]);
  const values = new Float64Array(n);
  const vectors = new Float64Array(n * n);
  order.forEach((src, dst) => {
    values[dst] = a[src * n + src];
    for (let k = 0; k < n; k++) vectors[k * n + dst] = v[k * n + src];
  });
  // Fix each vector's sign so that equal input gives equal output everywhere.
  for (let j = 0; j < n; j++) {
    let big = 0;
    for (let k = 0; k < n; k++) if (Math.abs(vectors[k * n + j]) > Math.abs(big)) big = vectors[k * n + j];
    if (big < 0) for (let k = 0; k < n; k++) vectors[k * n + j] = -vectors[k * n + j];
  }
  return { values, vectors };
}

/** The transpose of a row-major rows × cols matrix, as a new Float64Array. */
export function transpose(m: ArrayLike<number>, rows: number, cols: number): Float64Array {
  const t = new Float64Array(rows * cols);
  for (let i = 0; i < rows; i++) {
    const o = i * cols;
    for (let j = 0; j < cols; j++) t[j * rows + i] = m[o + j];
  }
  return t;
}

/**
 * Every dot product of a row of `a` (aRows × inner) with a row of `b`
 * (bRows × inner): out[i × bRows + j] = a_i · b_j. With `symmetric` (a and b
 * the same matrix) only j ≥ i is computed and mirrored. Two rows of `a` meet
 * four of `b` per pass, so each loaded number serves several products: on
 * the atlas benchmark's 10,000 posts this is what keeps the principal
 * components, the truncated SVD and k-means at a fraction of the map's time.
 */
export function dotRows(a: ArrayLike<number>, aRows: number, b: ArrayLike<number>, bRows: number, inner: number, symmetric = false): Float64Array {
  const out = new Float64Array(aRows * bRows);
  const lastA = (aRows - 1) * inner;
  const lastB = (bRows - 1) * inner;
  for (let i = 0; i < aRows; i += 2) {
    const oa = i * inner;
    // A missing partner row repeats the last one; its products are not stored.
    const ob = Math.min(oa + inner, lastA);
    for (let j = symmetric ? i : 0; j < bRows; j += 4) {
      const o0 = j * inner;
      const o1 = Math.min(o0 + inner, lastB);
      const o2 = Math.min(o0 + 2 * inner, lastB);
      const o3 = Math.min(o0 + 3 * inner, lastB);
      let s0 = 0;
      let s1 = 0;
      let s2 = 0;
      let s3 = 0;
      let r0 = 0;
      let r1 = 0;
      let r2 = 0;
      let r3 = 0;
      for (let k = 0; k < inner; k++) {
        const x = a[oa + k];
        const y = a[ob + k];
        const z0 = b[o0 + k];
        const z1 = b[o1 + k];
        const z2 = b[o2 + k];
        const z3 = b[o3 + k];
        s0 += x * z0;
        s1 += x * z1;
        s2 += x * z2;
        s3 += x * z3;
        r0 += y * z0;
        r1 += y * z1;
        r2 += y * z2;
        r3 += y * z3;
      }
      const row = i * bRows + j;
      const n = Math.min(4, bRows - j);
      out[row] = s0;
      if (n > 1) out[row + 1] = s1;
      if (n > 2) out[row + 2] = s2;
      if (n > 3) out[row + 3] = s3;
      if (i + 1 < aRows) {
        const next = row + bRows;
        out[next] = r0;
        if (n > 1) out[next + 1] = r1;
        if (n > 2) out[next + 2] = r2;
        if (n > 3) out[next + 3] = r3;
      }
    }
  }
  if (symmetric) for (let i = 0; i < aRows; i++) for (let j = 0; j < i; j++) out[i * bRows + j] = out[j * bRows + i];
  return out;
}

/** Gram matrix MᵀM of a row-major rows × cols matrix. */
export function gram(m: ArrayLike<number>, rows: number, cols: number): Float64Array {
  const t = transpose(m, rows, cols);
  return dotRows(t, cols, t, cols, rows, true);
}

/** Row-major product of a rows × inner matrix and an inner × cols matrix. */
export function multiply(m: ArrayLike<number>, rows: number, inner: number, w: ArrayLike<number>, cols: number): Float64Array {
  return dotRows(m, rows, transpose(w, inner, cols), cols, inner);
}

/**
 * An orthonormal basis of the column space of a rows × cols matrix by
 * Cholesky QR, done twice for accuracy; a column that adds no new direction
 * is dropped, so rank-deficient input is fine.
 */
export function orthonormalize(m: Float64Array, rows: number, cols: number): { q: Float64Array; width: number } {
  let q = m;
  let width = cols;
  for (let pass = 0; pass < 2; pass++) {
    const { inverse, kept } = choleskyInverse(gram(q, rows, width), width);
    q = multiply(q, rows, width, inverse, kept);
    width = kept;
  }
  return { q, width };
}

/**
 * For a Gram matrix MᵀM (width × width), the width × kept matrix W with
 * Q = M·W orthonormal: the inverse of its Cholesky factor, on the columns
 * that add a new direction.
 */
function choleskyInverse(g: Float64Array, width: number): { inverse: Float64Array; kept: number } {
  const r = new Float64Array(width * width);
  const keep: number[] = [];
  for (let j = 0; j < width; j++) {
    let d = g[j * width + j];
    for (const k of keep) d -= r[k * width + j] * r[k * width + j];
    if (!(d > 1e-10 * g[j * width + j]) || !(d > 1e-300)) continue;
    const rjj = Math.sqrt(d);
    r[j * width + j] = rjj;
    for (let i = j + 1; i < width; i++) {
      let x = g[j * width + i];
      for (const k of keep) x -= r[k * width + j] * r[k * width + i];
      r[j * width + i] = x / rjj;
    }
    keep.push(j);
  }
  return { inverse: inverseOnKept(r, width, keep), kept: keep.length };
}

/**
 * The width × kept matrix W with Q = M·W, for Q·R = M on the kept columns:
 * the inverse of R's kept upper triangle, placed on the kept rows.
 */
function inverseOnKept(r: Float64Array, width: number, keep: readonly number[]): Float64Array {
  const w = keep.length;
  const out = new Float64Array(width * w);
  for (let b = 0; b < w; b++) {
    const jb = keep[b];
    out[jb * w + b] = 1 / r[jb * width + jb];
    for (let a = b - 1; a >= 0; a--) {
      const ja = keep[a];
      let x = 0;
      for (let c = a + 1; c <= b; c++) x += r[ja * width + keep[c]] * out[keep[c] * w + b];
      out[ja * w + b] = -x / r[ja * width + ja];
    }
  }
  return out;
}

/** A rows × cols matrix known only by its products with blocks of vectors. */
export interface ProductMatrix {
  rows: number;
  cols: number;
  /** A·M for M cols × width. */
  mul(m: Float64Array, width: number): Float64Array;
  /** Aᵀ·Q for Q rows × width. */
  mulT(q: Float64Array, width: number): Float64Array;
}

/**
 * Truncated SVD of a rows × cols matrix A given only its products:
 * `mul(M, width)` = A·M (M is cols × width) and `mulT(Q, width)` = Aᵀ·Q
 * (Q is rows × width). Seeded, so equal input gives equal output.
 * Returns `scores` = U·S (rows × k), `components` = V (cols × k) and the
 * singular values; a query row x then maps to x·V.
 */
export function randomizedSvd(
  { rows, cols, mul, mulT }: ProductMatrix,
  k: number,
  { seed = 1, oversample = 10, powerIterations = 1 }: { seed?: number; oversample?: number; powerIterations?: number } = {},
): { scores: Float64Array; components: Float64Array; sigma: Float64Array; k: number } {
  const l = Math.max(1, Math.min(k + oversample, rows, cols));
  const g = gaussian(seed);
  const omega = new Float64Array(cols * l);
  for (let i = 0; i < omega.length; i++) omega[i] = g();
  let y = mul(omega, l);
  let yWidth = l;
  for (let it = 0; it < powerIterations; it++) {
    const q = orthonormalize(y, rows, yWidth);
    const z = orthonormalize(mulT(q.q, q.width), cols, q.width);
    y = mul(z.q, z.width);
    yWidth = z.width;
  }
  // Q = Y·W orthonormal, with W from one Cholesky factor of YᵀY; Q itself is
  // never formed: Bᵀ = Qᵀ·A transposed = AᵀY·W, and the scores are Y times
  // a small matrix. On the atlas benchmark's 10,000 posts this halves the
  // local model's fitting time next to orthonormalising Y twice.
  const { inverse, kept: width } = choleskyInverse(gram(y, rows, yWidth), yWidth);
  const bt = multiply(mulT(y, yWidth), cols, yWidth, inverse, width); // cols × width
  const { values, vectors } = symmetricEigen(gram(bt, cols, width), width);
  const rank = Math.min(k, width, values.filter((x) => x > values[0] * 1e-12).length);
  const sigma = new Float64Array(rank);
  const w = new Float64Array(width * rank);
  for (let j = 0; j < rank; j++) {
    sigma[j] = Math.sqrt(Math.max(values[j], 0));
    for (let r = 0; r < width; r++) w[r * rank + j] = vectors[r * width + j];
  }
  const toScores = multiply(inverse, yWidth, width, w, rank);
  for (let r = 0; r < yWidth; r++) for (let j = 0; j < rank; j++) toScores[r * rank + j] *= sigma[j];
  const scores = multiply(y, rows, yWidth, toScores, rank);
  const components = multiply(bt, cols, width, w, rank);
  for (let f = 0; f < cols; f++) for (let j = 0; j < rank; j++) components[f * rank + j] /= sigma[j] || 1;
  return { scores, components, sigma, k: rank };
}

/** Scales every row of a rows × cols matrix to unit length in place (zero rows stay zero). */
export function normalizeRows<T extends Numbers>(m: T, rows: number, cols: number): T {
  for (let i = 0; i < rows; i++) {
    const o = i * cols;
    let s = 0;
    for (let j = 0; j < cols; j++) s += m[o + j] * m[o + j];
    if (s > 0) {
      const inv = 1 / Math.sqrt(s);
      for (let j = 0; j < cols; j++) m[o + j] *= inv;
    }
  }
  return m;
}

/**
 * Principal components of a dense rows × cols matrix down to at most `k`
 * dimensions; the matrix is returned as it is when it has no more columns.
 * The components come from the small cols × cols covariance matrix (one pass
 * over the data, then power iterations that cost next to nothing), and the
 * rows are then projected on them: a second pass. `project` puts other rows
 * of the same width in the same components.
 */
export function pca(m: ArrayLike<number>, rows: number, cols: number, k: number, seed = 1): { data: Float64Array; dims: number; project: (other: ArrayLike<number>, otherRows: number) => Float64Array } {
  if (cols <= k || rows <= 2) return { data: Float64Array.from(m), dims: cols, project: (other) => Float64Array.from(other) };
  const mean = new Float64Array(cols);
  for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) mean[j] += m[i * cols + j];
  for (let j = 0; j < cols; j++) mean[j] /= rows;
  // Centred and column by column, so that the covariance is dot products of its rows.
  const centredT = new Float64Array(cols * rows);
  for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) centredT[j * rows + i] = m[i * cols + j] - mean[j];
  const cov = dotRows(centredT, cols, centredT, cols, rows, true);
  const product = (w: Float64Array, width: number): Float64Array => multiply(cov, cols, cols, w, width);
  const { components, k: dims } = randomizedSvd({ rows: cols, cols, mul: product, mulT: product }, k, { seed, powerIterations: 4 });
  // Scores: the centred rows times the components, less the mean's share.
  const shift = multiply(mean, 1, cols, components, dims);
  const project = (other: ArrayLike<number>, otherRows: number): Float64Array => {
    const data = multiply(other, otherRows, cols, components, dims);
    for (let i = 0; i < otherRows; i++) for (let c = 0; c < dims; c++) data[i * dims + c] -= shift[c];
    return data;
  };
  return { data: project(m, rows), dims, project };
}
