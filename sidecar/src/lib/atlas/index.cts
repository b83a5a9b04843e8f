// The content atlas and semantic search over the post archive:
// content_atlas, content_search, content_topics and get_post. With a
// verified AI key the provider's embeddings and chat model are used;
// without one, a local TF-IDF model, so both work offline.

import path from 'node:path';
import { AtlasCache, textHash } from './cache.cjs';
import { MathWorker } from './worker.cjs';
import { Provider, type ProviderOptions } from './provider.cjs';
import { embedLocal } from './local_model.cjs';
import { samplesOf, parseNames, namingMessages, hydeMessages, mapTopics, channelTopics, type Centroid, type TopicLabel, type TopicWeight } from './topics.cjs';
import { distinctNames } from './naming.cjs';
import { ftsExpression, nearest, fuse, rankedAnswer } from './search.cjs';
import { VectorIndexes, LOCAL_MODEL, LOCAL_FIT_SAMPLE, GROWTH, type ArchiveReader, type CorpusPost, type EmbeddingSource, type Notify, type VectorIndex } from './vectors.cjs';
import { sampleOrder, type Placement } from './project.cjs';
import { parseUsername } from '../handles.cjs';
import type { AiConfig } from '../services/ai.cjs';
import type { AtlasAnswer, AtlasPointResult } from '../../shared/contract.js';

export { LOCAL_MODEL };

const COMMANDS = new Set(['content_atlas', 'content_search', 'content_topics', 'get_post']);
const POINT_TEXT = 200;
const RESULT_POSTS = 40;
const MAX_K = 1000;
/** Newest posts of each channel its topic profile is found in when no map of the channels is kept. */
const PROFILE_POSTS = 300;
/**
 * Above this many posts a map is fitted on a sample of this many and the
 * others are placed by their nearest fitted neighbours. Fitting 2,500,
 * 5,000, 10,000 and 20,000 posts (384 dimensions) took 4.1, 6.3, 10.5 and
 * 32.8 s on the two-core machine the benchmarks run on: up to 10,000 the fit
 * grows slower than the posts, beyond it three times as fast.
 */
export const SAMPLE_ABOVE = 10_000;
/** Points per `content_atlas` answer: the first holds the whole fitted sample. */
const PAGE = 20_000;
/** Posts placed per step of a placement, each step's points answerable at once. */
const PLACE_PART = 5_000;
/** Bumped whenever names or label places are made differently, so kept maps and topics are made again. */
const TOPICS_FORMAT = 'topics-2';

/**
 * The handles that have posts among `posts`, in their order. A set: looking
 * each handle up in every post took a third of a second with 100 channels.
 */
function withPosts(handles: string[], posts: readonly { handle: string }[]): string[] {
  const present = new Set(posts.map((p) => p.handle));
  return handles.filter((h) => present.has(h));
}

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
export type AtlasPoint = AtlasPointResult;

/** The `content_atlas` answer: a whole map, or one page of its points. */
export type AtlasMap = AtlasAnswer;

/** A map whose posts are still being placed: its points grow, parts at a time. */
interface MapBuild {
  key: string;
  result: AtlasMap;
  /** Topic of each point so far, by index into `names`. */
  labels: number[];
  names: string[];
  done: boolean;
  failed: Error | null;
  /** Woken by every new part, the end and a failure. */
  waiters: (() => void)[];
}

/** Where a page of a map begins; a page of another map than the current one starts over. */
interface PageRequest {
  map: string | null;
  from: number;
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
  /** For tests: the size above which a map is fitted on a sample (SAMPLE_ABOVE). */
  sampleAbove?: number;
  /** For tests: the size above which the local model is fitted on a sample (LOCAL_FIT_SAMPLE). */
  fitAbove?: number;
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

/** A map's id: what it shows (source, channels) and of which posts, made which way. */
function mapId(key: string, version: string): string {
  return textHash(`${key}#${keptVersion(version)}`).slice(0, 16);
}

/** A post on the map at (x, y). */
function pointOf(p: CorpusPost, x: number, y: number, topic: string): AtlasPoint {
  return { x: round3(x), y: round3(y), channel: p.handle, rawId: p.raw_id, views: p.views || 0, text: shorten(p.text, POINT_TEXT), topic, date: p.published_at };
}

/** Labels and centroids at the precision points are given in. */
function rounded(t: { topicLabels: TopicLabel[]; centroids: Centroid[]; channelTopics: Record<string, TopicWeight[]> }) {
  const round = <T extends { x: number; y: number }>(list: T[]): T[] => list.map((o) => ({ ...o, x: round3(o.x), y: round3(o.y) }));
  return { topicLabels: round(t.topicLabels), centroids: round(t.centroids), channelTopics: t.channelTopics };
}

/** Rows `rows` of an n × dims matrix, in that order. */
function rowsOf(m: Float32Array, dims: number, rows: readonly number[]): Float32Array {
  const out = new Float32Array(rows.length * dims);
  rows.forEach((r, i) => out.set(m.subarray(r * dims, (r + 1) * dims), i * dims));
  return out;
}

/** A kept map with its paging fields (maps kept before paging have every post fitted). */
function withPaging(map: AtlasMap, id: string): AtlasMap {
  return { ...map, map: id || map.map || '', from: 0, total: map.points.length, fitted: typeof map.fitted === 'number' ? map.fitted : map.points.length };
}

/** The points of `map` from `from` on (at most a page), of the `available` placed so far. */
function pageOfMap(map: AtlasMap, from: number, available: number): AtlasMap {
  const start = Math.min(from, available);
  return { ...map, from: start, points: map.points.slice(start, Math.min(available, start + PAGE)) };
}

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
  /** Maps being placed, and the last one placed, by map id. */
  private readonly builds = new Map<string, MapBuild>();
  private readonly sampleAbove: number;
  private lastHandles: string[] | null = null;

  constructor({ appDir, archive = null, backend = null, log = () => {}, aiConfig = async () => null, fetchImpl, cacheFile, providerOptions = {}, sampleAbove = SAMPLE_ABOVE, fitAbove = LOCAL_FIT_SAMPLE }: AtlasServiceOptions) {
    this.sampleAbove = Math.max(4, sampleAbove);
    this.archive = archive;
    this.backend = backend;
    this.log = log;
    this.aiConfig = aiConfig;
    this.fetchImpl = fetchImpl;
    this.providerOptions = providerOptions;
    this.cacheFile = cacheFile || (appDir ? path.join(appDir, 'engine.db') : ':memory:');
    this.indexes = new VectorIndexes({ archive, cache: () => this.cache, worker: this.worker, fitAbove });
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
    return this.worker.names(texts, labels, k);
  }

  /**
   * A page of the map of `handles`: from the cache while the posts are
   * unchanged, else made (or still being placed) now. A page of a map that
   * is no longer the current one is the first page of the current one.
   */
  private async atlas(handles: string[], notify: Notify, page: PageRequest): Promise<AtlasMap> {
    const src = await this.source();
    const key = `${src.model}|${handles.join(',')}`;
    const version = this.indexes.versionOf(handles);
    const id = mapId(key, version);
    const from = page.map === id ? page.from : 0;
    const building = this.builds.get(id);
    if (building) return this.pageOf(building, from);
    const stored = this.cache.map<AtlasMap>(key);
    if (stored && stored.version === keptVersion(version)) return pageOfMap(withPaging(stored.result, id), from, stored.result.points.length);
    // A map kept for fewer posts, made the way maps are made now, can grow.
    const previous = stored && stored.version.startsWith(`${TOPICS_FORMAT}|`) ? withPaging(stored.result, '') : null;
    const made = await this.once(`${key}#${version}`, () => this.buildAtlas(handles, src, key, id, version, previous, notify));
    return 'labels' in made ? this.pageOf(made, from) : pageOfMap(made, from, made.points.length);
  }

  /** Runs `build` once for `runKey` at a time: callers meanwhile share its promise. */
  private once<T>(runKey: string, build: () => Promise<T>): Promise<T> {
    if (!this.running.has(runKey)) {
      this.running.set(runKey, build().finally(() => this.running.delete(runKey)));
    }
    return this.running.get(runKey) as Promise<T>;
  }

  /**
   * The points of a map being placed from `from` on, once at least one is
   * there (or the placing ended); the page that ends the map waits for its
   * topics of every point.
   */
  private async pageOf(build: MapBuild, from: number): Promise<AtlasMap> {
    const waiting = (): boolean => !build.done && !build.failed && (build.result.points.length <= from || build.result.points.length === build.result.total);
    while (waiting()) await new Promise<void>((wake) => build.waiters.push(wake));
    if (build.failed && build.result.points.length <= from) throw build.failed;
    return pageOfMap(build.result, from, build.result.points.length);
  }

  /**
   * Makes the map of `handles`. Up to `sampleAbove` posts every post is
   * fitted and the whole map answered. Above, a sample is fitted and
   * answered first while the others are placed by their nearest fitted
   * neighbours, a part at a time; a kept map of the same channels
   * (`previous`, made for fewer posts) keeps its places, and only the posts
   * it lacks are placed.
   */
  private async buildAtlas(handles: string[], src: EmbeddingSource, key: string, id: string, version: string, previous: AtlasMap | null, notify: Notify): Promise<AtlasMap | MapBuild> {
    const index = await this.indexes.index(handles, src, notify);
    const { posts, vectors, dims } = index;
    const n = posts.length;
    const base = { mode: src.mode, map: id, from: 0, total: n, fitted: n, channels: [], points: [], topicLabels: [], centroids: [], channelTopics: {} };
    if (n === 0) return { status: 'empty', ...base };
    const present = new Set(posts.map((p) => p.handle));
    const channels = handles.filter((h) => present.has(h));
    if (n > this.sampleAbove && previous && previous.fitted > 0 && n <= previous.total * GROWTH) {
      const grown = this.growMap(index, channels, key, id, version, previous);
      if (grown) {
        notify({ type: 'atlas_complete' });
        return grown;
      }
    }
    const order = n > this.sampleAbove ? sampleOrder(posts.map((p) => `${p.handle}|${p.raw_id}`)) : null;
    const fittedRows = order ? Array.from(order.subarray(0, this.sampleAbove)) : [...posts.keys()];
    const fitted = fittedRows.length;
    notify({ type: 'atlas_projecting', count: fitted });
    const fittedVectors = order ? rowsOf(vectors, dims, fittedRows) : vectors;
    const { coords, labels, topics } = await this.worker.project(fittedVectors, fitted, dims);
    notify({ type: 'atlas_topics' });
    // The same posts clustered for the topic profiles give the same topics:
    // their names are not asked for twice.
    const known = order ? null : this.topicsFound(key, index.version);
    const names = known
      ? known.names
      : await this.topicNames(
            fittedRows.map((r) => posts[r].text),
            labels,
            topics,
            src,
          );
    const points = fittedRows.map((r, i) => pointOf(posts[r], coords[i * 2], coords[i * 2 + 1], names[labels[i]]));
    const result: AtlasMap = { status: 'success', ...base, fitted, channels, points, ...rounded(mapTopics(points, labels, names, channels)) };
    if (!order) {
      this.cache.putMap(key, keptVersion(index.version), result);
      notify({ type: 'atlas_complete' });
      return result;
    }
    const build = this.startBuild(key, result, Array.from(labels), names);
    this.place(build, index, fittedRows, coords, labels, Array.from(order.subarray(fitted)), version);
    notify({ type: 'atlas_complete' });
    return build;
  }

  /**
   * `previous` grown by the posts it lacks: its points keep their places
   * (their figures and texts brought up to date) and the new posts are
   * placed among its fitted ones. Null when none of its fitted posts is left.
   */
  private growMap(index: VectorIndex, channels: string[], key: string, id: string, version: string, previous: AtlasMap): MapBuild | null {
    const { posts, byKey } = index;
    const names: string[] = [];
    const nameIndex = new Map<string, number>();
    const labelOf = (topic: string): number => {
      let t = nameIndex.get(topic);
      if (t === undefined) {
        t = names.length;
        names.push(topic);
        nameIndex.set(topic, t);
      }
      return t;
    };
    const points: AtlasPoint[] = [];
    const labels: number[] = [];
    const fittedRows: number[] = [];
    const onMap = new Set<number>();
    previous.points.forEach((p, i) => {
      const row = byKey.get(`${p.channel}|${p.rawId}`);
      if (row === undefined) return;
      onMap.add(row);
      if (i < previous.fitted) fittedRows.push(row);
      points.push({ ...pointOf(posts[row], p.x, p.y, p.topic) });
      labels.push(labelOf(p.topic));
    });
    if (!fittedRows.length) return null;
    const fitted = fittedRows.length;
    const coords = new Float64Array(fitted * 2);
    for (let i = 0; i < fitted; i++) {
      coords[i * 2] = points[i].x;
      coords[i * 2 + 1] = points[i].y;
    }
    const missing = [...posts.keys()].filter((r) => !onMap.has(r));
    const order = sampleOrder(missing.map((r) => `${posts[r].handle}|${posts[r].raw_id}`));
    const result: AtlasMap = {
      ...previous,
      status: 'success',
      map: id,
      from: 0,
      total: points.length + missing.length,
      fitted,
      channels,
      points,
      ...rounded(mapTopics(points, labels, names, channels)),
    };
    const build = this.startBuild(key, result, labels, names);
    this.place(build, index, fittedRows, coords, Int32Array.from(labels.slice(0, fitted)), Array.from(order, (i) => missing[i]), version);
    return build;
  }

  /** Registers a map whose points are still to be placed; only the latest of each channel set is kept. */
  private startBuild(key: string, result: AtlasMap, labels: number[], names: string[]): MapBuild {
    const build: MapBuild = { key, result, labels, names, done: false, failed: null, waiters: [] };
    for (const [other, b] of this.builds) if (b.key === key || b.done) this.builds.delete(other);
    this.builds.set(result.map, build);
    return build;
  }

  /**
   * Places the posts of `restRows` (rows of `index`) among the fitted ones on
   * the worker thread, adding each part to the build's points as it comes;
   * the finished map is kept in the cache.
   */
  private place(build: MapBuild, index: VectorIndex, fittedRows: number[], coords: Float64Array, labels: Int32Array, restRows: number[], version: string): void {
    const { posts, vectors, dims } = index;
    const { result, names } = build;
    const wake = (): void => {
      for (const w of build.waiters.splice(0)) w();
    };
    const onPart = (from: number, placed: Placement): void => {
      for (let i = 0; i < placed.labels.length; i++) {
        const post = posts[restRows[from + i]];
        result.points.push(pointOf(post, placed.coords[i * 2], placed.coords[i * 2 + 1], names[placed.labels[i]]));
        build.labels.push(placed.labels[i]);
      }
      wake();
    };
    this.worker
      .place(
        {
          fitted: rowsOf(vectors, dims, fittedRows),
          s: fittedRows.length,
          rest: rowsOf(vectors, dims, restRows),
          m: restRows.length,
          dims,
          coords: Float64Array.from(coords),
          labels: Int32Array.from(labels),
          topics: names.length,
          part: PLACE_PART,
        },
        onPart,
      )
      .then(
        () => {
          Object.assign(result, rounded(mapTopics(result.points, build.labels, names, result.channels)));
          build.done = true;
          this.cache.putMap(build.key, keptVersion(version), result);
        },
        (err: unknown) => {
          build.failed = err instanceof Error ? err : new Error(String(err));
          this.builds.delete(result.map);
          this.log(`atlas: placing posts failed: ${build.failed.message}`);
        },
      )
      .finally(wake);
  }

  private async contentAtlas({ handles, map, from }: Args, notify: Notify): Promise<AtlasMap> {
    const list = canonicalHandles(handles);
    this.lastHandles = list;
    const start = typeof from === 'number' && Number.isSafeInteger(from) && from > 0 ? from : 0;
    return this.atlas(list, notify, { map: typeof map === 'string' ? map : null, from: start });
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
    // Without a map, each channel's newest posts only: what the channel is
    // about now, found in the same time for 100 channels of 20,000 posts as
    // of 300 (all 500,000 read and embedded at every start held the engine
    // for minutes and 1 GB; bench/shell/scale.bench.mjs, engine PSS figure).
    const recent = `${src.model}|recent${PROFILE_POSTS}|${handles.join(',')}`;
    const found = this.topicsFound(recent, version);
    if (found) return found.result;
    return this.once(`topics|${recent}#${version}`, () => this.buildTopics(handles, src, recent, notify, PROFILE_POSTS));
  }

  private async buildTopics(handles: string[], src: EmbeddingSource, key: string, notify: Notify, perChannel?: number): Promise<TopicProfiles> {
    const index = await this.indexes.index(handles, src, notify, perChannel);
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
    const channels = withPosts(handles, posts);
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
