'use strict';
// The atlas's linear algebra against plain textbook loops and an exact
// eigen decomposition, on shapes that do not fill the kernels' blocks.

const test = require('node:test');
const assert = require('node:assert/strict');
const { dotRows, gram, multiply, orthonormalize, pca, randomizedSvd, symmetricEigen } = require('../dist/lib/atlas/linalg.cjs');
const { rng } = require('../dist/lib/sim/random.cjs');

function randomMatrix(rows, cols, seed) {
  const r = rng(seed);
  return Float64Array.from({ length: rows * cols }, () => r.normal());
}

function close(actual, expected, tol, what) {
  assert.equal(actual.length, expected.length, `${what}: length`);
  for (let i = 0; i < actual.length; i++) {
    assert.ok(Math.abs(actual[i] - expected[i]) <= tol * (1 + Math.abs(expected[i])), `${what}[${i}]: ${actual[i]} vs ${expected[i]}`);
  }
}

test('products agree with plain loops for every shape, including partial blocks', () => {
  for (const [rows, inner, cols] of [
    [1, 1, 1],
    [1, 4, 5],
    [2, 3, 3],
    [3, 7, 4],
    [5, 2, 9],
    [8, 8, 8],
    [9, 5, 1],
    [13, 6, 7],
  ]) {
    const a = randomMatrix(rows, inner, `a${rows}`);
    const w = randomMatrix(inner, cols, `w${cols}`);
    const product = new Float64Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) for (let k = 0; k < inner; k++) product[i * cols + j] += a[i * inner + k] * w[k * cols + j];
    close(multiply(a, rows, inner, w, cols), product, 1e-12, `multiply ${rows}×${inner}·${inner}×${cols}`);

    const g = new Float64Array(inner * inner);
    for (let p = 0; p < inner; p++) for (let q = 0; q < inner; q++) for (let i = 0; i < rows; i++) g[p * inner + q] += a[i * inner + p] * a[i * inner + q];
    close(gram(a, rows, inner), g, 1e-12, `gram ${rows}×${inner}`);

    const b = randomMatrix(cols, inner, `b${cols}`);
    const dots = new Float64Array(rows * cols);
    for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) for (let k = 0; k < inner; k++) dots[i * cols + j] += a[i * inner + k] * b[j * inner + k];
    close(dotRows(a, rows, b, cols, inner), dots, 1e-12, `dotRows ${rows}×${cols}`);
  }
});

test('orthonormalize spans the input and drops columns that add no direction', () => {
  const rows = 30;
  const base = randomMatrix(rows, 3, 'base');
  // Five columns, two of them combinations of the others.
  const m = new Float64Array(rows * 5);
  for (let i = 0; i < rows; i++) {
    const [x, y, z] = base.subarray(i * 3, i * 3 + 3);
    m.set([x, y, x + 2 * y, z, y - z], i * 5);
  }
  const { q, width } = orthonormalize(m, rows, 5);
  assert.equal(width, 3);
  const identity = [1, 0, 0, 0, 1, 0, 0, 0, 1];
  close(gram(q, rows, width), identity, 1e-9, 'QᵀQ');
  // Every input column is its own projection on Q's span.
  const back = multiply(q, rows, width, multiply(transposeOf(q, rows, width), width, rows, m, 5), 5);
  close(back, m, 1e-9, 'Q·Qᵀ·M');
});

test('truncated SVD: the leading singular values, orthonormal components, and rows that fold in to their scores', () => {
  const rows = 300;
  const cols = 40;
  const rank = 5;
  // Five directions of falling weight plus a little noise.
  const u = randomMatrix(rows, rank, 'u');
  const v = randomMatrix(rank, cols, 'v');
  const noise = randomMatrix(rows, cols, 'noise');
  const a = multiply(u, rows, rank, v.map((x, i) => x * (5 - Math.floor(i / cols)) ** 2), cols).map((x, i) => x + 1e-6 * noise[i]);
  const exact = symmetricEigen(gram(a, rows, cols), cols).values.slice(0, rank).map(Math.sqrt);
  const at = transposeOf(a, rows, cols);
  for (const powerIterations of [0, 2]) {
    const svd = randomizedSvd(
      { rows, cols, mul: (m, w) => multiply(a, rows, cols, m, w), mulT: (q, w) => multiply(at, cols, rows, q, w) },
      rank,
      { seed: 3, powerIterations },
    );
    assert.equal(svd.k, rank);
    close(svd.sigma, exact, 1e-6, `singular values (${powerIterations} power iterations)`);
    const identity = Float64Array.from({ length: rank * rank }, (_, i) => (i % (rank + 1) === 0 ? 1 : 0));
    close(gram(svd.components, cols, rank), identity, 1e-6, 'VᵀV');
    close(multiply(a, rows, cols, svd.components, rank), svd.scores, 1e-4, 'A·V = U·S');
  }
});

function transposeOf(m, rows, cols) {
  const t = new Float64Array(rows * cols);
  for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) t[j * rows + i] = m[i * cols + j];
  return t;
}

test('principal components: the exact leading variances, centred and deterministic; small inputs kept whole', () => {
  const rows = 400;
  const cols = 24;
  const k = 6;
  // Columns of falling scale, so that the leading directions are well apart.
  const r = rng('pca');
  const m = Float32Array.from({ length: rows * cols }, (_, i) => (r.normal() * 6) / (1 + (i % cols)) + 0.5);
  const mean = new Float64Array(cols);
  for (let i = 0; i < rows; i++) for (let j = 0; j < cols; j++) mean[j] += m[i * cols + j] / rows;
  const cov = new Float64Array(cols * cols);
  for (let i = 0; i < rows; i++) {
    for (let p = 0; p < cols; p++) for (let q = 0; q < cols; q++) cov[p * cols + q] += (m[i * cols + p] - mean[p]) * (m[i * cols + q] - mean[q]);
  }
  const exact = symmetricEigen(cov, cols).values.slice(0, k);

  const out = pca(m, rows, cols, k, 7);
  assert.equal(out.dims, k);
  const variances = new Float64Array(k);
  const sums = new Float64Array(k);
  for (let i = 0; i < rows; i++) {
    for (let c = 0; c < k; c++) {
      variances[c] += out.data[i * k + c] ** 2;
      sums[c] += out.data[i * k + c];
    }
  }
  close(variances, exact, 1e-6, 'component variances');
  close(sums, new Float64Array(k), 1e-9, 'component means');
  assert.deepEqual(pca(m, rows, cols, k, 7).data, out.data);

  // No more columns than asked, or too few rows: returned as they are.
  const narrow = randomMatrix(5, 4, 'narrow');
  assert.deepEqual(pca(narrow, 5, 4, 6).data, narrow);
  // Fewer rows than components: as many dimensions as the rows span.
  const few = pca(randomMatrix(5, 30, 'few'), 5, 30, 10);
  assert.equal(few.dims, 4);
});
