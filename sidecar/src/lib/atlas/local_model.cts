// The keyless text model: TF-IDF over words and character trigrams (so that
// Russian and English word forms of one stem still meet), reduced by a
// seeded truncated SVD to about 128 dimensions. Fitted on the posts at hand,
// or on a sample of them when they are many (every post is then folded into
// the sample's space); a query is folded into the same space.

import { randomizedSvd, normalizeRows } from './linalg.cjs';

/** What a query needs of a fitted model: vocabulary, idf and the SVD components (features × dims). */
export interface LocalModel {
  vocab: Map<string, number>;
  idf: ArrayLike<number>;
  components: ArrayLike<number>;
  dims: number;
}

/** Settings of a fit. */
export interface FitOptions {
  dims?: number;
  maxFeatures?: number;
  minDf?: number;
  seed?: number;
  /**
   * Rows of `texts` to fit on. When given, the vocabulary, idf and SVD come
   * from these texts alone and every text's vector is its projection on the
   * fitted components (as a query's or a later post's would be).
   */
  fitRows?: ArrayLike<number>;
}

/** Words too common to tell topics apart, in both languages. */
export const STOPWORDS: ReadonlySet<string> = new Set(
  (
    'the a an and or but if of to in on at by for with from as is are was were be been being it its this that these those ' +
    'we you he she they i me my our your their his her them us not no yes do does did done have has had will would can could ' +
    'should may might must about into over after before more most less than then so just also very what which who whom how ' +
    'when where why all any each every some such only own same other new one two up down out off again here there now via per ' +
    'и в во не что он на я с со как а то все она так его но да ты к у же вы за бы по только ее мне было вот от меня еще нет ' +
    'о из ему теперь когда даже ну вдруг ли если уже или ни быть был него до вас нибудь опять уж вам ведь там потом себя ничего ' +
    'ей может они тут где есть надо ней для мы тебя их чем была сам чтоб без будто чего раз тоже себе под будет ж тогда кто этот ' +
    'того потому этого какой совсем ним здесь этом один почти мой тем чтобы нее сейчас были куда зачем всех никогда можно при ' +
    'наконец два об другой хоть после над больше тот через эти нас про всего них какая много разве три эту моя впрочем хорошо ' +
    'свою этой перед иногда лучше чуть том нельзя такой им более всегда конечно всю между это как так весь её наш ваш'
  ).split(/\s+/),
);

const WORD = /[\p{L}\p{N}]+/gu;

/** Lower-case words of a text (letters and digits, at least two characters). */
export function words(text: unknown): string[] {
  const out: string[] = [];
  const lower = String(text || '').normalize('NFKC').toLowerCase().replace(/ё/g, 'е');
  for (const m of lower.matchAll(WORD)) {
    const w = m[0];
    if (w.length >= 2 && !STOPWORDS.has(w) && !/^\d+$/.test(w)) out.push(w);
  }
  return out;
}

/** Feature counts of a text: its words ("w:") and the trigrams of each padded word ("g:"). */
export function features(text: unknown): Map<string, number> {
  const counts = new Map<string, number>();
  const add = (f: string): Map<string, number> => counts.set(f, (counts.get(f) || 0) + 1);
  for (const w of words(text)) {
    add(`w:${w}`);
    const padded = ` ${w} `;
    for (let i = 0; i + 3 <= padded.length; i++) add(`g:${padded.slice(i, i + 3)}`);
  }
  return counts;
}

const DEFAULTS = { dims: 128, maxFeatures: 40000, minDf: 2, seed: 0x6b6f7276 };

/** A sparse TF-IDF row (sublinear tf, unit length) over the model's vocabulary. */
function tfidfRow(counts: Map<string, number>, vocab: Map<string, number>, idf: ArrayLike<number>): { idx: Int32Array; val: Float64Array } {
  const idx: number[] = [];
  const val: number[] = [];
  let norm = 0;
  for (const [f, c] of counts) {
    const id = vocab.get(f);
    if (id === undefined) continue;
    const x = (1 + Math.log(c)) * idf[id];
    idx.push(id);
    val.push(x);
    norm += x * x;
  }
  const inv = norm > 0 ? 1 / Math.sqrt(norm) : 0;
  return { idx: Int32Array.from(idx), val: Float64Array.from(val, (x) => x * inv) };
}

/**
 * Fits the model on `texts`. Returns `{ model, vectors, dims }`: vectors are
 * unit rows (texts.length × dims, Float32Array). `model` holds what a query
 * needs: vocabulary, idf and the SVD components.
 */
export function fitLocalModel(texts: readonly string[], options: FitOptions = {}): { model: LocalModel & { idf: Float64Array; components: Float64Array }; vectors: Float32Array; dims: number } {
  const { dims, maxFeatures, minDf, seed, fitRows } = { ...DEFAULTS, ...options };
  if (fitRows) {
    const fit = fitLocalModel(Array.from(fitRows, (r) => texts[r]), { dims, maxFeatures, minDf, seed });
    return { model: fit.model, vectors: embedAll(fit.model, texts), dims: fit.model.dims };
  }
  const n = texts.length;
  const docs = texts.map(features);
  const df = new Map<string, number>();
  for (const d of docs) for (const f of d.keys()) df.set(f, (df.get(f) || 0) + 1);
  // Rare features say nothing about topics and near-universal ones nothing
  // about differences; with few posts keep everything that occurs.
  const lowest = n >= 50 ? minDf : 1;
  const candidates = [...df].filter(([, c]) => c >= lowest && (n < 20 || c <= 0.8 * n));
  candidates.sort((x, y) => y[1] - x[1] || (x[0] < y[0] ? -1 : 1));
  const kept = candidates.slice(0, maxFeatures);
  const vocab = new Map(kept.map(([f], i) => [f, i]));
  const idf = Float64Array.from(kept, ([, c]) => Math.log((1 + n) / (1 + c)) + 1);
  const rows = docs.map((d) => tfidfRow(d, vocab, idf));
  const cols = vocab.size;
  if (n === 0 || cols === 0) {
    return { model: { vocab, idf, components: new Float64Array(0), dims: 0 }, vectors: new Float32Array(0), dims: 0 };
  }
  const svd = randomizedSvd(
    {
      rows: n,
      cols,
      mul: (m: Float64Array, width: number): Float64Array => {
        const out = new Float64Array(n * width);
        rows.forEach(({ idx, val }, i) => {
          const o = i * width;
          for (let t = 0; t < idx.length; t++) {
            const x = val[t];
            const mf = idx[t] * width;
            for (let c = 0; c < width; c++) out[o + c] += x * m[mf + c];
          }
        });
        return out;
      },
      mulT: (q: Float64Array, width: number): Float64Array => {
        const out = new Float64Array(cols * width);
        rows.forEach(({ idx, val }, i) => {
          const o = i * width;
          for (let t = 0; t < idx.length; t++) {
            const x = val[t];
            const of = idx[t] * width;
            for (let c = 0; c < width; c++) out[of + c] += x * q[o + c];
          }
        });
        return out;
      },
    },
    dims,
    // A topic map needs the leading directions, not their exact spectrum: no
    // power iteration, which would cost two more passes over the matrix.
    { seed, powerIterations: 0 },
  );
  const k = svd.k;
  const vectors = Float32Array.from(normalizeRows(svd.scores, n, k));
  return { model: { vocab, idf, components: svd.components, dims: k }, vectors, dims: k };
}

/** Adds the projection of `text` on the model's components to `out` at `at`, unit length. */
function embedInto(model: LocalModel, text: string, out: Float32Array, at: number): void {
  const { idx, val } = tfidfRow(features(text), model.vocab, model.idf);
  const k = model.dims;
  for (let t = 0; t < idx.length; t++) {
    const o = idx[t] * k;
    for (let c = 0; c < k; c++) out[at + c] += val[t] * model.components[o + c];
  }
  normalizeRows(out.subarray(at, at + k), 1, k);
}

/** The unit vector of a text in a fitted model's space (zeros when no feature is known). */
export function embedLocal(model: LocalModel, text: string): Float32Array {
  const out = new Float32Array(model.dims);
  embedInto(model, text, out, 0);
  return out;
}

/** The unit vectors of `texts` in a fitted model's space: texts.length × dims rows. */
export function embedAll(model: LocalModel, texts: readonly string[]): Float32Array {
  const k = model.dims;
  const out = new Float32Array(texts.length * k);
  texts.forEach((text, i) => embedInto(model, text, out, i * k));
  return out;
}
