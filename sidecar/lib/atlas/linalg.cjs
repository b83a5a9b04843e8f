'use strict';
// Dense and sparse linear algebra for the atlas: a seeded randomized truncated
// SVD over any matrix that can multiply by a block of vectors, the symmetric
// eigen decomposition it needs, and row normalisation. Matrices are flat
// row-major Float64Arrays with their shape passed beside them.

const { rng } = require('../sim/random.cjs');

/** Standard normal samples from a seed. */
function gaussian(seed) {
  return rng(seed).normal;
}

/** One Jacobi rotation in the (p, q) plane: A ← JᵀAJ, V ← VJ. Apart so that it gets optimised. */
function rotate(a, v, n, p, q, c, s) {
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
function symmetricEigen(matrix, n) {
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

/** Gram matrix MᵀM of a row-major rows × cols matrix. */
function gram(m, rows, cols) {
  const g = new Float64Array(cols * cols);
  for (let i = 0; i < rows; i++) {
    const o = i * cols;
    for (let a = 0; a < cols; a++) {
      const x = m[o + a];
      if (x === 0) continue;
      const ga = a * cols;
      for (let b = a; b < cols; b++) g[ga + b] += x * m[o + b];
    }
  }
  for (let a = 0; a < cols; a++) for (let b = 0; b < a; b++) g[a * cols + b] = g[b * cols + a];
  return g;
}

/** Row-major product of a rows × inner matrix and an inner × cols matrix. */
function multiply(m, rows, inner, w, cols) {
  const out = new Float64Array(rows * cols);
  for (let i = 0; i < rows; i++) {
    const o = i * inner;
    const r = i * cols;
    for (let k = 0; k < inner; k++) {
      const x = m[o + k];
      if (x === 0) continue;
      const wk = k * cols;
      for (let j = 0; j < cols; j++) out[r + j] += x * w[wk + j];
    }
  }
  return out;
}

/**
 * An orthonormal basis of the column space of a rows × cols matrix by
 * Cholesky QR, done twice for accuracy; a column that adds no new direction
 * is dropped, so rank-deficient input is fine.
 */
function orthonormalize(m, rows, cols) {
  let q = m;
  let width = cols;
  for (let pass = 0; pass < 2; pass++) {
    const g = gram(q, rows, width);
    const r = new Float64Array(width * width);
    const keep = [];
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
    const out = new Float64Array(rows * keep.length);
    solveRows(q, rows, width, r, keep, out);
    q = out;
    width = keep.length;
  }
  return { q, width };
}

/** Rows of Q with Q·R = M on the kept columns (forward substitution per row). */
function solveRows(m, rows, width, r, keep, out) {
  const w = keep.length;
  for (let i = 0; i < rows; i++) {
    const o = i * width;
    const t = i * w;
    for (let a = 0; a < w; a++) {
      const j = keep[a];
      let x = m[o + j];
      for (let b = 0; b < a; b++) x -= out[t + b] * r[keep[b] * width + j];
      out[t + a] = x / r[j * width + j];
    }
  }
}

/**
 * Truncated SVD of a rows × cols matrix A given only its products:
 * `mul(M, width)` = A·M (M is cols × width) and `mulT(Q, width)` = Aᵀ·Q
 * (Q is rows × width). Seeded, so equal input gives equal output.
 * Returns `scores` = U·S (rows × k), `components` = V (cols × k) and the
 * singular values; a query row x then maps to x·V.
 */
function randomizedSvd({ rows, cols, mul, mulT }, k, { seed = 1, oversample = 10, powerIterations = 1 } = {}) {
  const l = Math.max(1, Math.min(k + oversample, rows, cols));
  const g = gaussian(seed);
  const omega = new Float64Array(cols * l);
  for (let i = 0; i < omega.length; i++) omega[i] = g();
  let { q, width } = orthonormalize(mul(omega, l), rows, l);
  for (let it = 0; it < powerIterations; it++) {
    const z = orthonormalize(mulT(q, width), cols, width);
    ({ q, width } = orthonormalize(mul(z.q, z.width), rows, z.width));
  }
  const bt = mulT(q, width); // cols × width, = Bᵀ with B = Qᵀ·A
  const { values, vectors } = symmetricEigen(gram(bt, cols, width), width);
  const rank = Math.min(k, width, values.filter((x) => x > values[0] * 1e-12).length);
  const sigma = new Float64Array(rank);
  const w = new Float64Array(width * rank);
  for (let j = 0; j < rank; j++) {
    sigma[j] = Math.sqrt(Math.max(values[j], 0));
    for (let r = 0; r < width; r++) w[r * rank + j] = vectors[r * width + j];
  }
  const scores = multiply(q, rows, width, w, rank);
  for (let i = 0; i < rows; i++) for (let j = 0; j < rank; j++) scores[i * rank + j] *= sigma[j];
  const components = multiply(bt, cols, width, w, rank);
  for (let f = 0; f < cols; f++) for (let j = 0; j < rank; j++) components[f * rank + j] /= sigma[j] || 1;
  return { scores, components, sigma, k: rank };
}

/** Scales every row of a rows × cols matrix to unit length in place (zero rows stay zero). */
function normalizeRows(m, rows, cols) {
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
 */
function pca(m, rows, cols, k, seed = 1) {
  if (cols <= k || rows <= 2) return { data: Float64Array.from(m), dims: cols };
  const mean = new Float64Array(cols);
  for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) mean[j] += m[i * cols + j];
  for (let j = 0; j < cols; j++) mean[j] /= rows;
  const centred = new Float64Array(rows * cols);
  for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) centred[i * cols + j] = m[i * cols + j] - mean[j];
  const svd = randomizedSvd(
    {
      rows,
      cols,
      mul: (w, width) => multiply(centred, rows, cols, w, width),
      mulT: (q, width) => {
        const out = new Float64Array(cols * width);
        for (let i = 0; i < rows; i++) {
          const o = i * cols;
          const r = i * width;
          for (let j = 0; j < cols; j++) {
            const x = centred[o + j];
            if (x === 0) continue;
            const oj = j * width;
            for (let c = 0; c < width; c++) out[oj + c] += x * q[r + c];
          }
        }
        return out;
      },
    },
    k,
    { seed },
  );
  return { data: svd.scores, dims: svd.k };
}

module.exports = { gaussian, symmetricEigen, gram, multiply, orthonormalize, randomizedSvd, normalizeRows, pca };
