// The content atlas and semantic search over the post archive:
// content_atlas, content_search, content_topics and get_post. With a
// verified AI key the provider's embeddings and chat model are used;
// without one, a local TF-IDF model, so both work offline.

import path from 'node:path';
import { AtlasCache } from './cache.cjs';
import { MathWorker } from './worker.cjs';
import { Provider, type ProviderOptions } from './provider.cjs';
import { embedLocal } from './local_model.cjs';
import { samplesOf, parseNames, namingMessages, hydeMessages, mapTopics, channelTopics, type Centroid, type TopicLabel, type TopicWeight } from './topics.cjs';
import { distinctiveNames, distinctNames } from './naming.cjs';
import { ftsExpression, nearest, fuse, rankedAnswer } from './search.cjs';
import { VectorIndexes, LOCAL_MODEL, type ArchiveReader, type EmbeddingSource, type Notify } from './vectors.cjs';
import { parseUsername } from '../handles.cjs';
import type { AiConfig } from '../services/ai.cjs';

export { LOCAL_MODEL };

const COMMANDS = new Set(['content_atlas', 'content_search', 'content_topics', 'get_post']);
const POINT_TEXT = 200;
const RESULT_POSTS = 40;
const MAX_K = 1000;
/** Bumped whenever names or label places are made differently, so kept maps and topics are made again. */
const TOPICS_FORMAT = 'topics-2';

/** The version a map or found topics are kept under: the posts' and the way topics are made. */
const keptVersion = (version: string): string => `${TOPICS_FORMAT}|${version}`;

/** A command's arguments as the page sends them: anything may be missing or of the wrong type. */
export type Args = Record<string, unknown>;

/** What every command handler gets besides its arguments. */
export interface CommandContext {
  notify?: Notify;
}

/** A backend the atlas falls back on for posts it has not archived. */
export interface Backend {
  has(command: string): boolean;
  execute(command: string, args: Args, ctx: CommandContext): Promise<unknown>;
}

/** A post on the map. */
export interface AtlasPoint {
  x: number;
  y: number;
  channel: string;
  rawId: number;
  views: number;
  text: string;
  topic: string;
  date: string | undefined;
}

/** The `content_atlas` answer. */
export interface AtlasMap {
  status: 'success' | 'empty';
  mode: EmbeddingSource['mode'];
  channels: string[];
  points: AtlasPoint[];
  topicLabels: TopicLabel[];
  centroids: Centroid[];
  channelTopics: Record<string, TopicWeight[]>;
}

/** Channel profiles found without a map. */
interface TopicProfiles {
  mode: EmbeddingSource['mode'];
  channelTopics: Record<string, TopicWeight[]>;
}

/** Topics found without a map, as the cache keeps them. */
interface TopicsFound {
  names: string[];
  result: TopicProfiles;
}

export interface AtlasServiceOptions {
  appDir?: string | null;
  archive?: ArchiveReader | null;
  backend?: Backend | null;
  log?: (msg: string) => void;
  /** The AI settings, or null when there are none. */
  aiConfig?: () => Promise<AiConfig | null>;
  /** For tests: the provider's transport, the cache file, and pauses and batch sizes. */
  fetchImpl?: typeof fetch;
  cacheFile?: string;
  providerOptions?: ProviderOptions;
}

function canonicalHandles(list: unknown): string[] {
  const out: string[] = [];
  for (const h of Array.isArray(list) ? list : []) {
    const name = parseUsername(h);
    if (name && !out.includes(`@${name}`)) out.push(`@${name}`);
  }
  return out;
}

function positiveInt(v: unknown): number | null {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isSafeInteger(n) && n > 0 ? n : null;
}

function shorten(text: unknown, n: number): string {
  const t = String(text || '');
  return t.length > n ? `${t.slice(0, n - 1).trimEnd()}…` : t;
}

const round3 = (x: number): number => Math.round(x * 1000) / 1000;

export class AtlasService {
  readonly cacheFile: string;
  private readonly archive: ArchiveReader | null;
  private readonly backend: Backend | null;
  private readonly log: (msg: string) => void;
  private readonly aiConfig: () => Promise<AiConfig | null>;
  private readonly fetchImpl: typeof fetch | undefined;
  private readonly providerOptions: ProviderOptions;
  private cacheDb: AtlasCache | null = null;
  private readonly worker = new MathWorker();
  private readonly indexes: VectorIndexes;
  private readonly running = new Map<string, Promise<unknown>>();
  private lastHandles: string[] | null = null;

  constructor({ appDir, archive = null, backend = null, log = () => {}, aiConfig = async () => null, fetchImpl, cacheFile, providerOptions = {} }: AtlasServiceOptions) {
    this.archive = archive;
    this.backend = backend;
    this.log = log;
    this.aiConfig = aiConfig;
    this.fetchImpl = fetchImpl;
    this.providerOptions = providerOptions;
    this.cacheFile = cacheFile || (appDir ? path.join(appDir, 'engine.db') : ':memory:');
    this.indexes = new VectorIndexes({ archive, cache: () => this.cache, worker: this.worker });
  }

  get commands(): string[] {
    return [...COMMANDS];
  }

  has(command: string): boolean {
    return COMMANDS.has(command);
  }

  async execute(command: string, args: Args = {}, ctx: CommandContext = {}): Promise<unknown> {
    const notify: Notify = typeof ctx.notify === 'function' ? ctx.notify : () => {};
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

  shutdown(): void {
    this.worker.stop();
    if (this.cacheDb) this.cacheDb.close();
    this.cacheDb = null;
  }

  get cache(): AtlasCache {
    if (!this.cacheDb) {
      try {
        this.cacheDb = new AtlasCache(this.cacheFile);
      } catch (err) {
        this.log(`atlas cache unavailable, kept in memory: ${err instanceof Error ? err.message : String(err)}`);
        this.cacheDb = new AtlasCache(':memory:');
      }
    }
    return this.cacheDb;
  }

  /** The embedding source in use: the provider with a verified key, else the local model. */
  async source(): Promise<EmbeddingSource> {
    let cfg: AiConfig | null = null;
    try {
      cfg = await this.aiConfig();
    } catch (err) {
      this.log(`AI settings unreadable: ${err instanceof Error ? err.message : String(err)}`);
    }
    if (cfg && cfg.verified && cfg.apiKey && cfg.baseUrl && cfg.embedModel) {
      const provider = new Provider(
        { apiKey: cfg.apiKey, baseUrl: cfg.baseUrl, embedModel: cfg.embedModel, chatModel: cfg.chatModel },
        { ...(this.fetchImpl ? { fetchImpl: this.fetchImpl } : {}), ...this.providerOptions },
      );
      const base = String(cfg.baseUrl).replace(/\/+$/, '');
      return { mode: 'provider', model: `${cfg.embedModel}@${base}`, provider, chat: !!cfg.chatModel };
    }
    return { mode: 'local', model: LOCAL_MODEL, provider: null, chat: false };
  }

  /** Topic names, distinct across the map: the chat model's when it answers usably, else distinctive words. */
  private async topicNames(texts: string[], labels: ArrayLike<number>, k: number, src: EmbeddingSource): Promise<string[]> {
    if (src.mode === 'provider' && src.chat) {
      try {
        const names = parseNames(await src.provider.chat(namingMessages(samplesOf(texts, labels, k))), k);
        if (names) return distinctNames(names, texts, labels);
      } catch (err) {
        this.log(`topic names from the chat model failed: ${err instanceof Error ? err.message : String(err)}`);
      }
    }
    return distinctiveNames(texts, labels, k);
  }

  /** The map of `handles`, from the cache while the posts are unchanged. */
  private async atlas(handles: string[], notify: Notify): Promise<AtlasMap> {
    const src = await this.source();
    const key = `${src.model}|${handles.join(',')}`;
    const version = this.indexes.versionOf(handles);
    const stored = this.cache.map<AtlasMap>(key);
    if (stored && stored.version === keptVersion(version)) return stored.result;
    return this.once(`${key}#${version}`, () => this.buildAtlas(handles, src, key, notify));
  }

  /** Runs `build` once for `runKey` at a time: callers meanwhile share its promise. */
  private once<T>(runKey: string, build: () => Promise<T>): Promise<T> {
    if (!this.running.has(runKey)) {
      this.running.set(runKey, build().finally(() => this.running.delete(runKey)));
    }
    return this.running.get(runKey) as Promise<T>;
  }

  private async buildAtlas(handles: string[], src: EmbeddingSource, key: string, notify: Notify): Promise<AtlasMap> {
    const index = await this.indexes.index(handles, src, notify);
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
    const points: AtlasPoint[] = posts.map((p, i) => ({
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
    const round = <T extends { x: number; y: number }>(list: T[]): T[] => list.map((o) => ({ ...o, x: round3(o.x), y: round3(o.y) }));
    const result: AtlasMap = { status: 'success', ...base, channels, points, topicLabels: round(topicLabels), centroids: round(centroids), channelTopics };
    this.cache.putMap(key, keptVersion(index.version), result);
    notify({ type: 'atlas_complete' });
    return result;
  }

  private async contentAtlas({ handles }: Args, notify: Notify): Promise<AtlasMap> {
    const list = canonicalHandles(handles);
    this.lastHandles = list;
    return this.atlas(list, notify);
  }

  private async contentTopics({ handles }: Args, notify: Notify) {
    const list = canonicalHandles(handles);
    const profiles: Record<string, TopicWeight[]> = {};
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
  private async topicProfiles(handles: string[], notify: Notify): Promise<TopicProfiles> {
    const src = await this.source();
    const key = `${src.model}|${handles.join(',')}`;
    const version = this.indexes.versionOf(handles);
    const stored = this.cache.map<AtlasMap>(key);
    if (stored && stored.version === keptVersion(version)) return stored.result;
    const known = this.topicsFound(key, version);
    if (known) return known.result;
    return this.once(`topics|${key}#${version}`, () => this.buildTopics(handles, src, key, notify));
  }

  private async buildTopics(handles: string[], src: EmbeddingSource, key: string, notify: Notify): Promise<TopicProfiles> {
    const index = await this.indexes.index(handles, src, notify);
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
    const result: TopicProfiles = { mode: src.mode, channelTopics: channelTopics(posts.map((p) => p.handle), labels, names, channels) };
    this.cache.putMap(`topics|${key}`, keptVersion(index.version), { names, result } satisfies TopicsFound);
    return result;
  }

  /** Topics found without a map for these posts, kept like maps: `{ names, result }` or null. */
  private topicsFound(key: string, version: string): TopicsFound | null {
    const stored = this.cache.map<TopicsFound>(`topics|${key}`);
    return stored && stored.version === keptVersion(version) ? stored.result : null;
  }

  private async contentSearch(args: Args, notify: Notify) {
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
    const index = await this.indexes.index(handles, src, notify);
    if (!index.posts.length) return empty;

    // Full text: only with a query; BM25 in SQLite.
    let textKeys: string[] = [];
    const expression = query ? ftsExpression(query) : null;
    const archive = this.archive;
    if (expression && archive) {
      for (const h of handles) this.cache.syncFts(h, archive.version([h]), () => archive.posts(h, {}) || []);
      textKeys = this.cache.ftsSearch(expression, handles, k).map((r) => `${r.handle}|${r.rawId}`);
    }

    // Meaning: the query (or its hypothetical post, or a given post) as a vector.
    let vectorKeys: string[] = [];
    let q: Float32Array | null = null;
    if (byName && byId) {
      const at = index.byKey.get(`@${byName}|${byId}`);
      if (at !== undefined) q = index.vectors.subarray(at * index.dims, (at + 1) * index.dims);
    } else if (src.mode === 'provider') {
      const text = hyde ? `${query}\n\n${await src.provider.chat(hydeMessages(query))}` : query;
      [q] = await src.provider.embed([text]);
    } else if (index.localModel) {
      q = embedLocal(index.localModel, query);
    }
    if (q && q.length === index.dims) {
      if (index.ivf === undefined) index.ivf = await this.worker.ivf(index.vectors, index.posts.length, index.dims);
      vectorKeys = nearest(index.vectors, index.posts.length, index.dims, q, k, index.ivf)
        .filter((r) => r.sim > 0)
        .map((r) => `${index.posts[r.row].handle}|${index.posts[r.row].raw_id}`);
    }

    return { ...empty, ...rankedAnswer(fuse([textKeys, vectorKeys], k), index.posts, index.byKey, RESULT_POSTS) };
  }

  private async getPost(args: Args, ctx: CommandContext): Promise<unknown> {
    const name = parseUsername(args.handle);
    const id = positiveInt(args.raw_id);
    const post = this.archive && name && id ? this.archive.post(`@${name}`, id) : null;
    if (post) return { status: 'success', handle: `@${name}`, id, date: post.published_at, ...post };
    if (this.backend && this.backend.has('get_post')) return this.backend.execute('get_post', args, ctx);
    throw new Error('MESSAGE_ID_INVALID: The message is not in the archive');
  }
}

/** What the engine hands every handler factory. */
export interface AtlasDeps extends AtlasServiceOptions {
  env?: NodeJS.ProcessEnv;
}

/** The engine's handler factory for the atlas commands; the AI key is the one kept by the AI service. */
export function createAtlas(deps: AtlasDeps): AtlasService {
  const { appDir } = deps;
  const aiConfig =
    deps.aiConfig ||
    (async () => (appDir ? (require('../services/ai.cjs') as typeof import('../services/ai.cjs')).aiConfig(appDir, deps.env || process.env) : null));
  return new AtlasService({ ...deps, aiConfig });
}
