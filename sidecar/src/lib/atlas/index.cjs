'use strict';
// The content atlas and semantic search over the post archive:
// content_atlas, content_search, content_topics and get_post. With a
// verified AI key the provider's embeddings and chat model are used;
// without one, a local TF-IDF model, so both work offline.

const path = require('node:path');
const { AtlasCache, textHash } = require('./cache.cjs');
const { MathWorker } = require('./worker.cjs');
const { Provider } = require('./provider.cjs');
const { embedLocal } = require('./local_model.cjs');
const { distinctiveNames, samplesOf, parseNames, namingMessages, hydeMessages, mapTopics, channelTopics } = require('./topics.cjs');
const { ftsExpression, nearest, fuse, shareRate } = require('./search.cjs');
const { parseUsername } = require('../handles.cjs');

const COMMANDS = new Set(['content_atlas', 'content_search', 'content_topics', 'get_post']);
/** Bumped whenever the local model changes, so maps made by an older one are rebuilt. */
const LOCAL_MODEL = 'local-tfidf-svd-1';
const POINT_TEXT = 200;
const RESULT_POSTS = 40;
const MAX_K = 1000;

function canonicalHandles(list) {
  const out = [];
  for (const h of Array.isArray(list) ? list : []) {
    const name = parseUsername(h);
    if (name && !out.includes(`@${name}`)) out.push(`@${name}`);
  }
  return out;
}

function positiveInt(v) {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

function shorten(text, n) {
  const t = String(text || '');
  return t.length > n ? `${t.slice(0, n - 1).trimEnd()}…` : t;
}

const round3 = (x) => Math.round(x * 1000) / 1000;

class AtlasService {
  /**
   * deps: archive, backend, appDir, log; `aiConfig()` answers the AI
   * settings `{ apiKey, baseUrl, embedModel, chatModel, verified }` or null;
   * `fetchImpl` and `cacheFile` are for tests.
   */
  constructor({ appDir, archive = null, backend = null, log = () => {}, aiConfig = async () => null, fetchImpl, cacheFile, providerOptions = {} }) {
    this.archive = archive;
    this.backend = backend;
    this.log = log;
    this.aiConfig = aiConfig;
    this.fetchImpl = fetchImpl;
    this.providerOptions = providerOptions;
    this.cacheFile = cacheFile || (appDir ? path.join(appDir, 'engine.db') : ':memory:');
    this.cacheDb = null;
    this.worker = new MathWorker();
    this.indexes = new Map();
    this.running = new Map();
    this.lastHandles = null;
  }

  get commands() {
    return [...COMMANDS];
  }

  has(command) {
    return COMMANDS.has(command);
  }

  async execute(command, args = {}, ctx = {}) {
    const notify = typeof ctx.notify === 'function' ? ctx.notify : () => {};
    switch (command) {
      case 'content_atlas':
        return this.contentAtlas(args, notify);
      case 'content_topics':
        return this.contentTopics(args, notify);
      case 'content_search':
        return this.contentSearch(args, notify);
      case 'get_post':
        return this.getPost(args, ctx);
      default:
        throw new Error(`unknown command: ${command}`);
    }
  }

  shutdown() {
    this.worker.stop();
    if (this.cacheDb) this.cacheDb.close();
    this.cacheDb = null;
  }

  get cache() {
    if (!this.cacheDb) {
      try {
        this.cacheDb = new AtlasCache(this.cacheFile);
      } catch (err) {
        this.log(`atlas cache unavailable, kept in memory: ${err && err.message}`);
        this.cacheDb = new AtlasCache(':memory:');
      }
    }
    return this.cacheDb;
  }

  /** The embedding source in use: the provider with a verified key, else the local model. */
  async source() {
    let cfg = null;
    try {
      cfg = await this.aiConfig();
    } catch (err) {
      this.log(`AI settings unreadable: ${err && err.message}`);
    }
    if (cfg && cfg.verified && cfg.apiKey && cfg.baseUrl && cfg.embedModel) {
      const provider = new Provider(cfg, { ...(this.fetchImpl ? { fetchImpl: this.fetchImpl } : {}), ...this.providerOptions });
      const base = String(cfg.baseUrl).replace(/\/+$/, '');
      return { mode: 'provider', model: `${cfg.embedModel}@${base}`, provider, chat: !!cfg.chatModel };
    }
    return { mode: 'local', model: LOCAL_MODEL, provider: null, chat: false };
  }

  /** A text that changes whenever the posts of `handles` change. */
  versionOf(handles) {
    return this.archive ? JSON.stringify(this.archive.version(handles) ?? null) : 'none';
  }

  /** The archived posts with text of `handles`, in a fixed order. */
  corpus(handles) {
    const posts = [];
    if (!this.archive) return posts;
    for (const handle of handles) {
      for (const p of this.archive.posts(handle, {}) || []) {
        if (typeof p.text === 'string' && p.text.trim()) posts.push({ ...p, handle });
      }
    }
    return posts;
  }

  /**
   * Vectors of every archived post of `handles` for the current source,
   * embedding only what the cache lacks. Kept in memory until the posts change.
   */
  async index(handles, src, notify) {
    const version = this.versionOf(handles);
    const key = `${src.model}|${handles.join(',')}`;
    const held = this.indexes.get(key);
    if (held && held.version === version) return held;
    const posts = this.corpus(handles);
    const n = posts.length;
    let vectors;
    let dims = 0;
    let localModel = null;
    if (n === 0) {
      vectors = new Float32Array(0);
    } else if (src.mode === 'provider') {
      ({ vectors, dims } = await this.embedWithProvider(posts, src, notify));
    } else {
      notify({ type: 'atlas_progress', done: 0, total: n });
      const fit = await this.worker.fit(posts.map((p) => p.text));
      localModel = { vocab: new Map(fit.vocab.map((f, i) => [f, i])), idf: fit.idf, components: fit.components, dims: fit.dims };
      vectors = fit.vectors;
      dims = fit.dims;
      notify({ type: 'atlas_progress', done: n, total: n });
    }
    const byKey = new Map(posts.map((p, i) => [`${p.handle}|${p.raw_id}`, i]));
    const index = { key, version, handles, posts, vectors, dims, localModel, byKey };
    // Only the latest index of each source is worth its memory.
    for (const k of this.indexes.keys()) if (k.startsWith(`${src.model}|`)) this.indexes.delete(k);
    this.indexes.set(key, index);
    return index;
  }

  async embedWithProvider(posts, src, notify) {
    const hashes = posts.map((p) => textHash(p.text));
    const have = this.cache.vectors(src.model, hashes);
    const missing = [];
    const seen = new Set();
    posts.forEach((p, i) => {
      if (!have.has(hashes[i]) && !seen.has(hashes[i])) {
        seen.add(hashes[i]);
        missing.push({ hash: hashes[i], text: p.text });
      }
    });
    const total = posts.length;
    const uses = new Map();
    for (const h of hashes) uses.set(h, (uses.get(h) || 0) + 1);
    let done = 0;
    for (const [h, c] of uses) if (have.has(h)) done += c;
    notify({ type: 'atlas_progress', done, total });
    if (missing.length) {
      await src.provider.embed(
        missing.map((m) => m.text),
        (start, vecs) => {
          const entries = vecs.map((vec, j) => ({ hash: missing[start + j].hash, vec }));
          // Each batch is stored as it arrives: a failure later keeps it.
          this.cache.putVectors(src.model, entries);
          for (const e of entries) have.set(e.hash, e.vec);
          for (const e of entries) done += uses.get(e.hash);
          notify({ type: 'atlas_progress', done, total });
        },
      );
    }
    const dims = have.get(hashes[0]).length;
    const vectors = new Float32Array(total * dims);
    hashes.forEach((h, i) => {
      const v = have.get(h);
      if (v.length === dims) vectors.set(v, i * dims);
    });
    return { vectors, dims };
  }

  /** Topic names: the chat model's when it answers usably, else distinctive words. */
  async topicNames(texts, labels, k, src) {
    if (src.mode === 'provider' && src.chat) {
      try {
        const names = parseNames(await src.provider.chat(namingMessages(samplesOf(texts, labels, k))), k);
        if (names) return names;
      } catch (err) {
        this.log(`topic names from the chat model failed: ${err && err.message}`);
      }
    }
    return distinctiveNames(texts, labels, k);
  }

  /** The map of `handles`, from the cache while the posts are unchanged. */
  async atlas(handles, notify) {
    const src = await this.source();
    const key = `${src.model}|${handles.join(',')}`;
    const version = this.versionOf(handles);
    const stored = this.cache.map(key);
    if (stored && stored.version === version) return stored.result;
    return this.once(`${key}#${version}`, () => this.buildAtlas(handles, src, key, notify));
  }

  /** Runs `build` once for `runKey` at a time: callers meanwhile share its promise. */
  once(runKey, build) {
    if (!this.running.has(runKey)) {
      this.running.set(runKey, build().finally(() => this.running.delete(runKey)));
    }
    return this.running.get(runKey);
  }

  async buildAtlas(handles, src, key, notify) {
    const index = await this.index(handles, src, notify);
    const { posts, vectors, dims } = index;
    const n = posts.length;
    const base = { mode: src.mode, channels: [], points: [], topicLabels: [], centroids: [], channelTopics: {} };
    if (n === 0) return { status: 'empty', ...base };
    notify({ type: 'atlas_projecting', count: n });
    const { coords, labels, topics } = await this.worker.project(vectors, n, dims);
    notify({ type: 'atlas_topics' });
    // The same posts clustered for the topic profiles give the same topics:
    // their names are not asked for twice.
    const known = this.topicsFound(key, index.version);
    const names = known
      ? known.names
      : await this.topicNames(
            posts.map((p) => p.text),
            labels,
            topics,
            src,
          );
    const points = posts.map((p, i) => ({
      x: round3(coords[i * 2]),
      y: round3(coords[i * 2 + 1]),
      channel: p.handle,
      rawId: p.raw_id,
      views: p.views || 0,
      text: shorten(p.text, POINT_TEXT),
      topic: names[labels[i]],
      date: p.published_at,
    }));
    const channels = handles.filter((h) => points.some((p) => p.channel === h));
    const { topicLabels, centroids, channelTopics } = mapTopics(points, labels, names, channels);
    const round = (list) => list.map((o) => ({ ...o, x: round3(o.x), y: round3(o.y) }));
    const result = { status: 'success', ...base, channels, points, topicLabels: round(topicLabels), centroids: round(centroids), channelTopics };
    this.cache.putMap(key, index.version, result);
    notify({ type: 'atlas_complete' });
    return result;
  }

  async contentAtlas({ handles }, notify) {
    const list = canonicalHandles(handles);
    this.lastHandles = list;
    return this.atlas(list, notify);
  }

  async contentTopics({ handles }, notify) {
    const list = canonicalHandles(handles);
    const profiles = {};
    for (const h of list) profiles[h] = [];
    if (!list.length) return { status: 'success', profiles };
    const found = await this.topicProfiles(list, notify);
    for (const h of list) profiles[h] = found.channelTopics[h] || [];
    return { status: 'success', mode: found.mode, profiles };
  }

  /**
   * The channels' topic profiles: the map's when it is built for these posts,
   * else the same topics found without the map's projection, which is most of
   * a map's work (the channel view asks for profiles at every start).
   */
  async topicProfiles(handles, notify) {
    const src = await this.source();
    const key = `${src.model}|${handles.join(',')}`;
    const version = this.versionOf(handles);
    const stored = this.cache.map(key);
    if (stored && stored.version === version) return stored.result;
    const known = this.topicsFound(key, version);
    if (known) return known.result;
    return this.once(`topics|${key}#${version}`, () => this.buildTopics(handles, src, key, notify));
  }

  async buildTopics(handles, src, key, notify) {
    const index = await this.index(handles, src, notify);
    const { posts, vectors, dims } = index;
    const n = posts.length;
    if (n === 0) return { mode: src.mode, channelTopics: {} };
    const { labels, topics } = await this.worker.cluster(vectors, n, dims);
    const names = await this.topicNames(
      posts.map((p) => p.text),
      labels,
      topics,
      src,
    );
    const channels = handles.filter((h) => posts.some((p) => p.handle === h));
    const result = { mode: src.mode, channelTopics: channelTopics(posts.map((p) => p.handle), labels, names, channels) };
    this.cache.putMap(`topics|${key}`, index.version, { names, result });
    return result;
  }

  /** Topics found without a map for these posts, kept like maps: `{ names, result }` or null. */
  topicsFound(key, version) {
    const stored = this.cache.map(`topics|${key}`);
    return stored && stored.version === version ? stored.result : null;
  }

  async contentSearch(args, notify) {
    const query = typeof args.query === 'string' ? args.query.trim() : '';
    const k = Math.min(positiveInt(args.k) || 250, MAX_K);
    const byName = parseUsername(args.by_handle);
    const byId = positiveInt(args.by_raw_id);
    const handles = Array.isArray(args.handles)
      ? canonicalHandles(args.handles)
      : this.lastHandles || (this.archive ? canonicalHandles(this.archive.channels().map((c) => c.handle)) : []);
    const src = await this.source();
    const hyde = !!args.hyde && src.mode === 'provider' && src.chat;
    const empty = { status: 'success', mode: src.mode, hyde, query, matches: [], channels: [], posts: [] };
    if ((!query && !(byName && byId)) || !handles.length) return empty;
    const index = await this.index(handles, src, notify);
    if (!index.posts.length) return empty;

    // Full text: only with a query; BM25 in SQLite.
    let textKeys = [];
    const expression = query ? ftsExpression(query) : null;
    if (expression && this.archive) {
      for (const h of handles) this.cache.syncFts(h, this.archive.version([h]), () => this.archive.posts(h, {}) || []);
      textKeys = this.cache.ftsSearch(expression, handles, k).map((r) => `${r.handle}|${r.rawId}`);
    }

    // Meaning: the query (or its hypothetical post, or a given post) as a vector.
    let vectorKeys = [];
    let q = null;
    if (byName && byId) {
      const at = index.byKey.get(`@${byName}|${byId}`);
      if (at !== undefined) q = index.vectors.subarray(at * index.dims, (at + 1) * index.dims);
    } else if (src.mode === 'provider') {
      const text = hyde ? `${query}\n\n${await src.provider.chat(hydeMessages(query))}` : query;
      [q] = await src.provider.embed([text]);
    } else {
      q = embedLocal(index.localModel, query);
    }
    if (q && q.length === index.dims) {
      if (index.ivf === undefined) index.ivf = await this.worker.ivf(index.vectors, index.posts.length, index.dims);
      vectorKeys = nearest(index.vectors, index.posts.length, index.dims, q, k, index.ivf)
        .filter((r) => r.sim > 0)
        .map((r) => `${index.posts[r.row].handle}|${index.posts[r.row].raw_id}`);
    }

    const fused = fuse([textKeys, vectorKeys], k).filter((f) => index.byKey.has(f.key));
    const matches = [];
    const perChannel = new Map();
    for (const { key, score } of fused) {
      const p = index.posts[index.byKey.get(key)];
      matches.push({ handle: p.handle, rawId: p.raw_id });
      const c = perChannel.get(p.handle) || { handle: p.handle, score: 0, hits: 0 };
      c.score += score;
      c.hits++;
      perChannel.set(p.handle, c);
    }
    const channels = [...perChannel.values()]
      .map((c) => ({ ...c, score: Math.round(c.score * 1e4) / 1e4 }))
      .sort((a, b) => b.score - a.score || b.hits - a.hits || (a.handle < b.handle ? -1 : 1));
    const posts = fused.slice(0, RESULT_POSTS).map(({ key }) => {
      const p = index.posts[index.byKey.get(key)];
      return {
        handle: p.handle,
        rawId: p.raw_id,
        date: p.published_at,
        text: p.text,
        views: p.views || 0,
        reactions: p.reactions || 0,
        forwards: p.forwards || 0,
        sr: shareRate(p.views || 0, p.forwards || 0),
      };
    });
    return { ...empty, matches, channels, posts };
  }

  async getPost(args, ctx) {
    const name = parseUsername(args.handle);
    const id = positiveInt(args.raw_id);
    const post = this.archive && name && id ? this.archive.post(`@${name}`, id) : null;
    if (post) return { status: 'success', handle: `@${name}`, id, date: post.published_at, ...post };
    if (this.backend && this.backend.has('get_post')) return this.backend.execute('get_post', args, ctx);
    throw new Error('MESSAGE_ID_INVALID: The message is not in the archive');
  }
}

/** The engine's handler factory for the atlas commands; the AI key is the one kept by the AI service. */
function createAtlas(deps) {
  const aiConfig = deps.aiConfig || (async () => require('../services/ai.cjs').aiConfig(deps.appDir, deps.env || process.env));
  return new AtlasService({ ...deps, aiConfig });
}

module.exports = { createAtlas, AtlasService, LOCAL_MODEL };
