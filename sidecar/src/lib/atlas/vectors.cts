// The vectors of a set of channels' archived posts for the embedding source in
// use: the provider's (cached per model and text, embedding only what the
// cache lacks) or the local model's (fitted on the posts at hand, or on a
// sample of them when they are many). Kept in memory until the posts change;
// a local model fitted on a sample is kept with them, and the posts added
// since are folded into it rather than fitted again.

import { textHash, type AtlasCache, type VectorEntry } from './cache.cjs';
import type { FittedModel, MathWorker } from './worker.cjs';
import { sampleOrder } from './project.cjs';
import type { Provider } from './provider.cjs';
import type { Ivf } from './search.cjs';
import type { LocalModel } from './local_model.cjs';

/** Bumped whenever the local model changes, so maps made by an older one are rebuilt. */
export const LOCAL_MODEL = 'local-tfidf-svd-2';
/**
 * Above this many posts the local model is fitted on a sample of this many
 * (the atlas's sample order: spread over every channel and time) and every
 * post is folded into it. Fitting all 472,940 posts of the large simulated
 * world took 8 to 18 minutes, most of it holding every post's features.
 */
export const LOCAL_FIT_SAMPLE = 20_000;
/**
 * A kept map, or a local model fitted on a sample, takes the posts added
 * since while they leave it at most this many times as large as it was;
 * past that it is fitted again.
 */
export const GROWTH = 1.5;

/** A post as the archive hands it out. */
export interface ArchivedPost {
  raw_id: number;
  text?: string | null;
  views?: number;
  forwards?: number;
  reactions?: number;
  published_at?: string;
  [field: string]: unknown;
}

/** What the atlas reads of the post archive. */
export interface ArchiveReader {
  posts(handle: string, options: { limit?: number }): ArchivedPost[] | null | undefined;
  post(handle: string, rawId: number): ArchivedPost | null | undefined;
  channels(): { handle: string }[];
  /** Changes whenever a post of `handles` is added or changed. */
  version(handles: string[]): unknown;
}

/** An archived post with text, and its channel. */
export interface CorpusPost extends ArchivedPost {
  handle: string;
  text: string;
}

/** Where vectors and topic names come from. */
export type EmbeddingSource =
  | { mode: 'provider'; model: string; provider: Provider; chat: boolean }
  | { mode: 'local'; model: string; provider: null; chat: false };

/** Sends a progress notice to the page. */
export type Notify = (notice: Record<string, unknown>) => void;

/** The vectors of some channels' posts: row i of `vectors` is `posts[i]`'s. */
export interface VectorIndex {
  key: string;
  version: string;
  handles: string[];
  posts: CorpusPost[];
  /** posts.length × dims unit rows. */
  vectors: Float32Array;
  dims: number;
  /** The fitted local model (for folding in queries), or null with the provider. */
  localModel: LocalModel | null;
  /** Row of each post by `handle|raw_id`. */
  byKey: Map<string, number>;
  /** The coarse search index, once built (null when the posts are few). */
  ivf?: Ivf | null;
  /** A local model fitted on a sample, as the worker takes it, and how many posts it was fitted for. */
  sampled?: { model: Omit<FittedModel, 'vectors'>; total: number } | null;
}

export interface VectorIndexesOptions {
  archive: ArchiveReader | null;
  /** The cache, opened on first use. */
  cache: () => AtlasCache;
  worker: MathWorker;
  /** The size above which the local model is fitted on a sample (LOCAL_FIT_SAMPLE). */
  fitAbove?: number;
}

export class VectorIndexes {
  private readonly archive: ArchiveReader | null;
  private readonly cache: () => AtlasCache;
  private readonly worker: MathWorker;
  private readonly held = new Map<string, VectorIndex>();
  private readonly fitAbove: number;

  constructor({ archive, cache, worker, fitAbove = LOCAL_FIT_SAMPLE }: VectorIndexesOptions) {
    this.fitAbove = Math.max(4, fitAbove);
    this.archive = archive;
    this.cache = cache;
    this.worker = worker;
  }

  /** A text that changes whenever the posts of `handles` change. */
  versionOf(handles: string[]): string {
    return this.archive ? JSON.stringify(this.archive.version(handles) ?? null) : 'none';
  }

  /**
   * The archived posts with text of `handles` (each channel's newest
   * `perChannel` when given), in a fixed order. Read a channel at a time with
   * the engine's other work let in between: reading 100 channels at once held
   * store replies for over a second (bench/shell/scale.bench.mjs, switch figure).
   */
  async corpus(handles: readonly string[], perChannel?: number): Promise<CorpusPost[]> {
    const posts: CorpusPost[] = [];
    if (!this.archive) return posts;
    for (const handle of handles) {
      for (const p of this.archive.posts(handle, perChannel ? { limit: perChannel } : {}) || []) {
        if (typeof p.text === 'string' && p.text.trim()) posts.push({ ...p, handle, text: p.text });
      }
      await new Promise<void>((resolve) => setImmediate(resolve));
    }
    return posts;
  }

  /**
   * Vectors of every archived post of `handles` for the source `src`,
   * embedding only what the cache lacks. Kept in memory until the posts change.
   */
  async index(handles: string[], src: EmbeddingSource, notify: Notify, perChannel?: number): Promise<VectorIndex> {
    const version = this.versionOf(handles);
    const key = `${src.model}|${perChannel ? `recent${perChannel}|` : ''}${handles.join(',')}`;
    const held = this.held.get(key);
    if (held && held.version === version) return held;
    const posts = await this.corpus(handles, perChannel);
    const n = posts.length;
    let vectors: Float32Array;
    let dims = 0;
    let localModel: LocalModel | null = null;
    let sampled: VectorIndex['sampled'] = null;
    if (n === 0) {
      vectors = new Float32Array(0);
    } else if (src.mode === 'provider') {
      ({ vectors, dims } = await this.embedWithProvider(posts, src.provider, src.model, notify));
    } else {
      notify({ type: 'atlas_progress', done: 0, total: n });
      let fit: Omit<FittedModel, 'vectors'>;
      if (held?.sampled && n > this.fitAbove && n <= held.sampled.total * GROWTH) {
        fit = held.sampled.model;
        sampled = held.sampled;
        vectors = await this.foldIn(posts, held);
      } else {
        const fitRows = n > this.fitAbove ? sampleOrder(posts.map((p) => `${p.handle}|${p.raw_id}`)).subarray(0, this.fitAbove) : undefined;
        const { vectors: all, ...model } = await this.worker.fit(
          posts.map((p) => p.text),
          fitRows ? { fitRows } : {},
        );
        fit = model;
        vectors = all;
        if (fitRows) sampled = { model, total: n };
      }
      localModel = { vocab: new Map(fit.vocab.map((f, i) => [f, i])), idf: fit.idf, components: fit.components, dims: fit.dims };
      dims = fit.dims;
      notify({ type: 'atlas_progress', done: n, total: n });
    }
    const byKey = new Map(posts.map((p, i) => [`${p.handle}|${p.raw_id}`, i]));
    const index: VectorIndex = { key, version, handles, posts, vectors, dims, localModel, byKey, sampled };
    // Only the latest index of each source is worth its memory.
    for (const k of this.held.keys()) if (k.startsWith(`${src.model}|`)) this.held.delete(k);
    this.held.set(key, index);
    return index;
  }

  /**
   * Vectors of `posts` in the sampled local model of `previous` (an index of
   * the same channels made for fewer posts): its rows for the posts it holds
   * with the same text, the others folded into the model.
   */
  private async foldIn(posts: CorpusPost[], previous: VectorIndex): Promise<Float32Array> {
    const { dims } = previous;
    const vectors = new Float32Array(posts.length * dims);
    const missing: number[] = [];
    posts.forEach((p, i) => {
      const row = previous.byKey.get(`${p.handle}|${p.raw_id}`);
      if (row !== undefined && previous.posts[row].text === p.text) vectors.set(previous.vectors.subarray(row * dims, (row + 1) * dims), i * dims);
      else missing.push(i);
    });
    if (missing.length && previous.sampled) {
      const added = await this.worker.embed(
        previous.sampled.model,
        missing.map((i) => posts[i].text),
      );
      missing.forEach((i, j) => vectors.set(added.subarray(j * dims, (j + 1) * dims), i * dims));
    }
    return vectors;
  }

  private async embedWithProvider(posts: CorpusPost[], provider: Provider, model: string, notify: Notify): Promise<{ vectors: Float32Array; dims: number }> {
    const cache = this.cache();
    const hashes = posts.map((p) => textHash(p.text));
    const have = cache.vectors(model, hashes);
    const missing: { hash: string; text: string }[] = [];
    const seen = new Set<string>();
    posts.forEach((p, i) => {
      if (!have.has(hashes[i]) && !seen.has(hashes[i])) {
        seen.add(hashes[i]);
        missing.push({ hash: hashes[i], text: p.text });
      }
    });
    const total = posts.length;
    const uses = new Map<string, number>();
    for (const h of hashes) uses.set(h, (uses.get(h) || 0) + 1);
    let done = 0;
    for (const [h, c] of uses) if (have.has(h)) done += c;
    notify({ type: 'atlas_progress', done, total });
    if (missing.length) {
      await provider.embed(
        missing.map((m) => m.text),
        (start, vecs) => {
          const entries: VectorEntry[] = vecs.map((vec, j) => ({ hash: missing[start + j].hash, vec }));
          // Each batch is stored as it arrives: a failure later keeps it.
          cache.putVectors(model, entries);
          for (const e of entries) have.set(e.hash, e.vec);
          for (const e of entries) done += uses.get(e.hash) ?? 0;
          notify({ type: 'atlas_progress', done, total });
        },
      );
    }
    const dims = (have.get(hashes[0]) as Float32Array).length;
    const vectors = new Float32Array(total * dims);
    hashes.forEach((h, i) => {
      const v = have.get(h);
      if (v && v.length === dims) vectors.set(v, i * dims);
    });
    return { vectors, dims };
  }
}
