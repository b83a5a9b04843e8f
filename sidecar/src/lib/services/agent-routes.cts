// What the agent API's endpoints answer, past its gate (lib/services/agent-api):
// the tracked channels, archived posts, key figures, content search,
// refreshes and tags.

import { canonicalHandle } from '../archive.cjs';
import { normaliseTag } from '../../shared/tags.js';
import { HttpError, queryInt } from './http-server.cjs';
import { summarize, isRange, RANGES, DAY } from './summary.cjs';
import { NoCredentialsError, RefreshBusyError, Refreshes } from './refresh.cjs';
import type { ArchiveLike, ServiceDeps } from './types.cjs';
import { LinkQueries } from '../links/index.cjs';
import type { JsonValue } from '../../shared/contract.js';

const MAX_TAGS = 64;
const MAX_TAG_LENGTH = 64;
/** How long /v1/search may take before it answers 504 (the MCP shim gives up after 30 s). */
export const SEARCH_TIMEOUT_MS = 25000;

/** A stored channel record (the page's channel list). */
interface TrackedRecord {
  handle: string;
  name?: unknown;
  subs?: unknown;
  tags?: unknown;
  [field: string]: unknown;
}

/** Tags as the channel list keeps them: trimmed, lower-case, no empty ones, no repeats. */
export function normaliseTags(value: unknown): string[] {
  if (!Array.isArray(value)) throw new HttpError(400, 'tags must be a list of texts');
  if (value.length > MAX_TAGS) throw new HttpError(400, `at most ${MAX_TAGS} tags`);
  const out: string[] = [];
  for (const t of value) {
    if (typeof t !== 'string') throw new HttpError(400, 'tags must be a list of texts');
    const tag = normaliseTag(t);
    if (tag.length > MAX_TAG_LENGTH) throw new HttpError(400, `a tag has at most ${MAX_TAG_LENGTH} characters`);
    if (tag && !out.includes(tag)) out.push(tag);
  }
  return out;
}

const isRecord = (r: unknown): r is TrackedRecord => Boolean(r) && typeof r === 'object' && typeof (r as TrackedRecord).handle === 'string';

export interface RouteOptions {
  /** The refreshes shared with the sync drain. */
  refreshes: Refreshes;
  searchTimeoutMs?: number;
}

export class AgentRoutes {
  private readonly refreshes: Refreshes;
  private readonly searchTimeoutMs: number;

  constructor(
    private readonly o: ServiceDeps,
    { refreshes, searchTimeoutMs = SEARCH_TIMEOUT_MS }: RouteOptions,
  ) {
    this.refreshes = refreshes;
    this.searchTimeoutMs = searchTimeoutMs;
  }

  archive(): ArchiveLike {
    if (!this.o.archive) throw new HttpError(503, 'the post archive is unavailable');
    return this.o.archive;
  }

  /** The stored channel list (records whose handle is canonical). */
  async trackedList(): Promise<TrackedRecord[]> {
    const store = this.o.store;
    if (!store) throw new HttpError(503, 'the store is unavailable');
    let list: unknown;
    try {
      list = await store.get('channels');
    } catch (err) {
      throw new HttpError(503, `the store is unavailable: ${(err as Error).message}`);
    }
    return Array.isArray(list) ? list.filter(isRecord) : [];
  }

  async channels() {
    const list = await this.trackedList();
    const archived = new Map(this.o.archive ? this.o.archive.channels().map((c) => [c.handle, c]) : []);
    return list.map((r) => {
      const a = archived.get(canonicalHandle(r.handle) as string) || { handle: r.handle };
      return {
        handle: r.handle,
        name: r.name ?? a.name ?? null,
        subs: typeof a.subs === 'number' ? a.subs : typeof r.subs === 'number' ? r.subs : null,
        tags: Array.isArray(r.tags) ? r.tags : [],
        posts: a.postCount || 0,
        last_seen_at: a.lastSeenAt || null,
      };
    });
  }

  /** Tracked in the channel list or present in the archive. */
  async known(handle: string): Promise<boolean> {
    if (this.o.archive && this.o.archive.channels().some((c) => c.handle === handle)) return true;
    const list = await this.trackedList().catch(() => []);
    return list.some((r) => canonicalHandle(r.handle) === handle);
  }

  async posts(handle: string, params: URLSearchParams) {
    const limit = queryInt(params, 'limit', { min: 1, max: 1000, fallback: 100 });
    const beforeId = queryInt(params, 'before_id', { min: 1, max: Number.MAX_SAFE_INTEGER, fallback: undefined });
    const sinceText = params.get('since');
    let since: string | undefined;
    if (sinceText) {
      const t = Date.parse(sinceText);
      if (!Number.isFinite(t)) throw new HttpError(400, 'since must be an ISO 8601 date-time');
      since = new Date(t).toISOString();
    }
    const posts = this.archive().posts(handle, { since, limit, beforeId });
    if (!posts.length && !(await this.known(handle))) throw new HttpError(404, `${handle} is not tracked`);
    return { handle, posts };
  }

  /** The range of a links query: the summary's ranges, 30d when left out. */
  private linkRange(params: URLSearchParams): string {
    const range = params.get('range') || '30d';
    if (!isRange(range)) throw new HttpError(400, `range must be one of ${Object.keys(RANGES).join(', ')}`);
    return range;
  }

  private links(): LinkQueries {
    const archive = this.archive();
    const readable = archive.readable;
    if (typeof readable !== 'function' || !readable.call(archive)) throw new HttpError(503, 'the post archive is unavailable');
    const store = this.o.store;
    return new LinkQueries({
      archive: { readable: () => readable.call(archive), channels: () => archive.channels() },
      store: store ? { get: async (k: string) => (await store.get(k)) as JsonValue } : null,
    });
  }

  async sources(handle: string, params: URLSearchParams) {
    const range = this.linkRange(params);
    if (!(await this.known(handle))) throw new HttpError(404, `${handle} is not tracked`);
    return this.links().sources(handle, range);
  }

  async citedBy(handle: string, params: URLSearchParams) {
    const range = this.linkRange(params);
    return this.links().citedBy(handle, range);
  }

  async network(params: URLSearchParams) {
    return this.links().network(this.linkRange(params), undefined);
  }

  async summary(handle: string, params: URLSearchParams) {
    const range = params.get('range') || '30d';
    if (!isRange(range)) throw new HttpError(400, `range must be one of ${Object.keys(RANGES).join(', ')}`);
    const archive = this.archive();
    if (!(await this.known(handle))) throw new HttpError(404, `${handle} is not tracked`);
    const now = Date.now();
    const days = RANGES[range];
    const posts = archive.posts(handle, days === null ? {} : { since: new Date(now - 2 * days * DAY).toISOString() });
    const channel = archive.channels().find((c) => c.handle === handle);
    let subs = channel && typeof channel.subs === 'number' ? channel.subs : null;
    if (subs === null) {
      const record = (await this.trackedList().catch(() => [])).find((r) => canonicalHandle(r.handle) === handle);
      if (record && typeof record.subs === 'number') subs = record.subs;
    }
    return summarize({ handle, range, posts, subs, snapshots: archive.channelSnapshots(handle), now });
  }

  /**
   * The atlas's content search. A provider that fails answers 502 with its
   * text, one that does not answer in time 504.
   */
  async search(params: URLSearchParams) {
    const search = this.o.search;
    if (typeof search !== 'function') throw new HttpError(501, 'content search is not available in this engine yet');
    const query = (params.get('q') || '').trim();
    if (!query) throw new HttpError(400, 'q (the search text) is required');
    if (query.length > 1000) throw new HttpError(400, 'q has at most 1000 characters');
    const k = queryInt(params, 'k', { min: 1, max: 500, fallback: 20 });
    // Over the tracked channels; every archived one when the list cannot be read.
    const list = await this.trackedList().catch(() => null);
    const handles = list ? [...new Set(list.map((r) => canonicalHandle(r.handle) as string | null).filter((h): h is string => Boolean(h)))] : undefined;
    let timer: NodeJS.Timeout | undefined;
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new HttpError(504, `content search did not finish within ${Math.round(this.searchTimeoutMs / 1000)} s`)), this.searchTimeoutMs);
    });
    try {
      return await Promise.race([search(handles ? { query, k, handles } : { query, k }), late]);
    } catch (err) {
      if (err instanceof HttpError) throw err;
      throw new HttpError(502, `content search failed: ${(err as Error)?.message || String(err)}`);
    } finally {
      clearTimeout(timer);
    }
  }

  /** A refresh: the one of this channel already running, or a new one within the limit (429 past it). */
  async refresh(handle: string) {
    if (!(await this.known(handle))) throw new HttpError(404, `${handle} is not tracked`);
    try {
      return await this.refreshes.run(handle);
    } catch (err) {
      if (err instanceof RefreshBusyError) throw new HttpError(429, err.message, { 'Retry-After': String(err.retryAfterS) });
      if (err instanceof NoCredentialsError) throw new HttpError(409, err.message);
      throw new HttpError(502, err instanceof Error && err.message ? err.message : String(err));
    }
  }

  async tags(handle: string) {
    const record = (await this.trackedList()).find((r) => canonicalHandle(r.handle) === handle);
    if (!record) throw new HttpError(404, `${handle} is not tracked`);
    return { handle, tags: Array.isArray(record.tags) ? record.tags : [] };
  }

  async setTags(handle: string, body: Buffer) {
    let value: unknown;
    try {
      value = JSON.parse(body.toString('utf8'));
    } catch {
      throw new HttpError(400, 'the body must be JSON: {"tags": [...]}');
    }
    if (!value || typeof value !== 'object' || !Object.hasOwn(value, 'tags')) throw new HttpError(400, 'the body must be JSON: {"tags": [...]}');
    const tags = normaliseTags((value as { tags: unknown }).tags);
    const store = this.o.store;
    if (!store) throw new HttpError(503, 'the store is unavailable');
    const list = await store.get('channels').catch((err: Error) => {
      throw new HttpError(503, `the store is unavailable: ${err.message}`);
    });
    const i = Array.isArray(list) ? list.findIndex((r) => isRecord(r) && canonicalHandle(r.handle) === handle) : -1;
    if (!Array.isArray(list) || i < 0) throw new HttpError(404, `${handle} is not tracked`);
    list[i] = { ...list[i], tags };
    try {
      await store.set('channels', list);
    } catch (err) {
      throw new HttpError(503, `the store is unavailable: ${(err as Error).message}`);
    }
    if (this.o.notify) this.o.notify({ type: 'channels_changed' });
    return { handle, tags };
  }
}
