// State and sync orchestration of the channel view: opening a channel from its
// cache, scans and scoped refreshes through the engine, background batches,
// stale-cache refreshes and the online flag. Kept free of any component so
// every rule runs under plain timers and promises.
//
// Post caches live in memory while their channel is in use and are written
// behind: a scan or refresh is written at once, background batches at most
// WRITE_BEHIND_MS later in one write, and a batch that changes no post writes
// nothing. The store is read only when a channel's cache is not held.
import type { BackgroundScan, SyncStatus } from '../../foundation/types';
import { cutToCacheLimit, mergePosts } from './merge';
import { mapPosts } from './mapPost';
import { errorText } from '../../foundation/banners';
import { scanKey } from '../../foundation/channels';
import { type CacheRead, type CacheStore, readPostCache, writePostCache } from './cache';
import { refreshModeOf, type RefreshArg } from './refreshMode';
import type { Banner, ChannelResultFields, ChannelStats, PostCache, PostRecord, RefreshResult, ScanResult } from './types';

/** A cache older than this is refreshed on its own shortly after it is shown. */
export const STALE_AFTER_MS = 7_200_000;
/** Delay before a stale cache is refreshed, so quick channel hopping sends nothing. */
export const STALE_REFRESH_DELAY_MS = 800;
/** Longest time a background batch waits in memory before its cache is written. */
export const WRITE_BEHIND_MS = 1000;
/** Banner text when a channel without cache is opened offline. */
export const OFFLINE_NO_CACHE = "You're offline. Add this channel back later.";
/** Banner text when a refresh is asked for offline. */
export const OFFLINE_SNAPSHOT = "You're offline. Showing the last cached snapshot.";

/** What the channel view holds for the selected channel. */
export interface SyncState {
  handle: string | null;
  posts: PostRecord[];
  stats: ChannelStats | null;
  lastSync: number | null;
  syncStatus: SyncStatus;
  banner: Banner | null;
  online: boolean;
  backgroundScan: BackgroundScan | null;
  /** True while the selected channel's cache is being read. */
  opening: boolean;
}

/** Everything the orchestration reaches outside itself. */
export interface SyncDeps {
  /** `scan_channel` through the engine client. */
  scanChannel(handle: string): Promise<unknown>;
  /** `refresh_channel` through the engine client. */
  refreshChannel(handle: string, opts: { sinceId?: number; ids?: number[] }): Promise<unknown>;
  /** `cancel_background_scan`. */
  cancelBackgroundScan(): Promise<unknown>;
  /** `sync_push_channel_auto` for a canonical handle. */
  pushChannelAuto(handle: string): Promise<unknown>;
  /** The key-value store. */
  store: CacheStore;
  /** Channel-record update of the channel list. */
  updateChannel(handle: string, changes: { subs: number; name: string }): void;
  /** Current display name of a listed channel. */
  channelName(handle: string): string;
  /** Message ids of the feed's cards now visible. */
  visibleIds(): number[];
  /** The error classifier of the status banners. */
  classify(text: string): { type: string; message: string; status: string };
  /** Canonical form of a handle. */
  canonical(handle: string): string;
  /** Current time in ms. */
  now?(): number;
  /** Sink for "Refresh failed:" and "Cache write failed:". */
  log?(message: string, error: unknown): void;
}

/** Channel stats record from a scan or refresh result. */
export function statsOf(result: ChannelResultFields | null | undefined): ChannelStats {
  const r = result ?? {};
  const stats: ChannelStats = { can_view_stats: Boolean(r.can_view_stats), stats_dc: r.stats_dc ?? null };
  if (r.subscribers_count !== undefined) stats.subscribers_count = r.subscribers_count;
  if (r.channel_title !== undefined) stats.channel_title = r.channel_title;
  return stats;
}

/** Subscriber count shown for a channel: the stats' when non-zero, else the record's, else 0. */
export function subscriberCount(stats: ChannelStats | null, recordSubs: unknown): number {
  const s = stats?.subscribers_count;
  if (typeof s === 'number' && Number.isFinite(s) && s !== 0) return s;
  return typeof recordSubs === 'number' && Number.isFinite(recordSubs) ? recordSubs : 0;
}

/** Status the sidebar shows: offline first, then an expired session, else the sync status. */
export function sidebarStatus(state: Pick<SyncState, 'online' | 'banner' | 'syncStatus'>): SyncStatus {
  if (!state.online) return 'offline';
  if (state.banner?.type === 'authExpired') return 'expired';
  return state.syncStatus;
}

function maxRawId(posts: readonly PostRecord[]): number {
  let max = 0;
  for (const p of posts) if (p.rawId > max) max = p.rawId;
  return max;
}

const STATUS_KINDS: readonly SyncStatus[] = ['live', 'syncing', 'offline', 'error', 'expired'];

/**
 * How urgently a changed cache goes to the store: at once, within
 * WRITE_BEHIND_MS, or with the next write or flush (a time stamp alone).
 */
type Urgency = 'now' | 'soon' | 'later';
const URGENCY_RANK: Record<Urgency | 'clean', number> = { clean: 0, later: 1, soon: 2, now: 3 };

/** One channel's post cache held in memory. */
interface CacheEntry {
  cache: PostCache | null;
  /** Settles once the stored value has been read (or replaced before it came). */
  loaded: Promise<void>;
  /** True once `loaded` has settled. */
  settled: boolean;
  /** Set by a scan, which replaces the cache whatever the store held. */
  replaced: boolean;
  dirty: Urgency | 'clean';
  writing: boolean;
  /** Removed with its channel: nothing more is written. */
  dropped: boolean;
}

function samePosts(a: readonly PostRecord[], b: readonly PostRecord[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    if (a[i] === b[i]) continue;
    const x = a[i] as unknown as Record<string, unknown>;
    const y = b[i] as unknown as Record<string, unknown>;
    const keys = Object.keys(x);
    if (keys.length !== Object.keys(y).length) return false;
    for (const k of keys) if (x[k] !== y[k]) return false;
  }
  return true;
}

/** The channel view's data and sync rules, observable by components. */
export class ChannelSync {
  private state: SyncState;
  private listeners = new Set<() => void>();
  private openSeq = 0;
  private inFlight = new Map<string, number>();
  private entries = new Map<string, CacheEntry>();
  private flushTimer: ReturnType<typeof setTimeout> | null = null;
  /** Cache writes sent and not yet answered. */
  private readonly writes = new Set<Promise<void>>();
  private staleKey = '';
  private staleTimer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;

  constructor(
    private deps: SyncDeps,
    online = true,
  ) {
    this.state = {
      handle: null,
      posts: [],
      stats: null,
      lastSync: null,
      syncStatus: 'live',
      banner: null,
      online,
      backgroundScan: null,
      opening: false,
    };
  }

  /** The current state; replaced, never mutated, on every change. */
  getState(): SyncState {
    return this.state;
  }

  /** Calls `fn` after every change; returns the unsubscribe function. */
  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  /** Writes what is held, then stops timers and further notifications. */
  dispose(): void {
    this.flush();
    this.disposed = true;
    this.clearStaleTimer();
    this.listeners.clear();
  }

  /**
   * Sends every held change to the store now (channel change, window closing).
   * The writes leave before this returns, so a page that is going away still
   * hands them to the shell; the promise settles once the store has answered
   * every write in flight.
   */
  flush(): Promise<void> {
    if (this.flushTimer !== null) clearTimeout(this.flushTimer);
    this.flushTimer = null;
    for (const [handle, entry] of this.entries) this.sendEntry(handle, entry, 'later');
    return Promise.allSettled([...this.writes]).then(() => undefined);
  }

  /**
   * A channel's post cache: the one held in memory when there is one, else the
   * stored one (not kept). For screens that show other channels' caches.
   */
  async peekCache(handle: string): Promise<PostCache | null> {
    const entry = this.entries.get(handle);
    if (entry) {
      await entry.loaded;
      return entry.cache;
    }
    return readPostCache(this.deps.store, handle);
  }

  /**
   * Takes a read of a post cache that was started before this orchestration
   * existed (the app root starts it while the session is checked), so the
   * first opening of that channel does not read it again, and, when the read
   * is already in, shows it at once. Ignored once the channel has an entry.
   */
  preload(ahead: CacheRead): void {
    if (this.entries.has(ahead.handle)) return;
    if (!ahead.done) {
      this.entry(ahead.handle, ahead.read);
      return;
    }
    const entry = this.newEntry(ahead.done.cache);
    entry.settled = true;
    this.entries.set(ahead.handle, entry);
  }

  private newEntry(cache: PostCache | null): CacheEntry {
    return { cache, loaded: Promise.resolve(), settled: false, replaced: false, dirty: 'clean', writing: false, dropped: false };
  }

  /** The held entry of `handle`, read from the store the first time. */
  private entry(handle: string, read?: Promise<PostCache | null>): CacheEntry {
    let entry = this.entries.get(handle);
    if (entry) return entry;
    const created = this.newEntry(null);
    created.loaded = (read ?? readPostCache(this.deps.store, handle)).then(
      (cache) => {
        if (!created.replaced) created.cache = cache;
      },
      () => undefined,
    ).finally(() => {
      created.settled = true;
    });
    this.entries.set(handle, created);
    return created;
  }

  /**
   * Applies `change` to the held cache of `handle` once it is read; `change`
   * answers the new cache and how soon it must be written, or null when it
   * changes nothing. Returns the cache after the change.
   */
  private async changeCache(handle: string, change: (cache: PostCache | null) => [PostCache, Urgency] | null): Promise<PostCache | null> {
    for (;;) {
      const entry = this.entry(handle);
      await entry.loaded;
      // The channel was removed meanwhile: its cache is gone for good.
      if (entry.dropped) return null;
      // Let go while the read ran: start over on the current one.
      if (this.entries.get(handle) !== entry) continue;
      const next = change(entry.cache);
      if (next) {
        entry.cache = next[0];
        this.markDirty(handle, entry, next[1]);
      }
      return entry.cache;
    }
  }

  /** Replaces the cache of `handle` without reading the stored one. */
  private replaceCache(handle: string, cache: PostCache): void {
    const entry = this.entry(handle);
    entry.replaced = true;
    entry.cache = cache;
    this.markDirty(handle, entry, 'now');
  }

  private markDirty(handle: string, entry: CacheEntry, urgency: Urgency): void {
    if (URGENCY_RANK[urgency] > URGENCY_RANK[entry.dirty]) entry.dirty = urgency;
    if (urgency === 'now') this.sendEntry(handle, entry, 'now');
    else if (urgency === 'soon' && this.flushTimer === null) {
      this.flushTimer = setTimeout(() => {
        this.flushTimer = null;
        for (const [h, e] of this.entries) this.sendEntry(h, e, 'soon');
      }, WRITE_BEHIND_MS);
    }
  }

  /**
   * Writes the entry's current cache when its pending change is at least
   * `least` urgent. One write per channel is on its way at a time; changes made
   * meanwhile go out in one write when it is answered.
   */
  private sendEntry(handle: string, entry: CacheEntry, least: Urgency): void {
    if (entry.dropped || entry.dirty === 'clean' || URGENCY_RANK[entry.dirty] < URGENCY_RANK[least] || !entry.cache) return;
    if (entry.writing && least !== 'later') return;
    const value = entry.cache;
    entry.dirty = 'clean';
    entry.writing = true;
    let sent: Promise<unknown>;
    try {
      sent = writePostCache(this.deps.store, handle, value);
    } catch (err) {
      sent = Promise.reject(err);
    }
    const done = sent
      .catch((err) => this.log('Cache write failed:', err))
      .then(() => {
        entry.writing = false;
        if (entry.dirty === 'now' || entry.dirty === 'soon') this.sendEntry(handle, entry, entry.dirty);
      });
    this.writes.add(done);
    void done.then(() => this.writes.delete(done));
  }

  /** Lets go of held caches that have nothing left to write, except the shown channel's. */
  private releaseEntries(keep: string | null): void {
    for (const [handle, entry] of this.entries) {
      if (handle !== keep && entry.dirty === 'clean' && !entry.writing) this.entries.delete(handle);
    }
  }

  private now(): number {
    return this.deps.now ? this.deps.now() : Date.now();
  }

  private log(message: string, err: unknown): void {
    if (this.deps.log) this.deps.log(message, err);
    else console.error(message, err);
  }

  private set(patch: Partial<SyncState>): void {
    if (this.disposed) return;
    this.state = { ...this.state, ...patch };
    this.checkStale();
    for (const fn of [...this.listeners]) fn();
  }

  private checkStale(): void {
    const { handle, lastSync } = this.state;
    const key = `${handle ?? ''}|${lastSync ?? ''}`;
    if (key === this.staleKey) return;
    this.staleKey = key;
    this.clearStaleTimer();
    if (!handle || lastSync === null || !this.state.online) return;
    if (this.now() - lastSync <= STALE_AFTER_MS) return;
    this.staleTimer = setTimeout(() => {
      this.staleTimer = null;
      void this.refresh({ mode: 'scoped' });
    }, STALE_REFRESH_DELAY_MS);
  }

  private clearStaleTimer(): void {
    if (this.staleTimer !== null) clearTimeout(this.staleTimer);
    this.staleTimer = null;
  }

  /** Shows the channel with this handle: cache first, then a scan when nothing is cached. */
  async select(handle: string | null): Promise<void> {
    const seq = ++this.openSeq;
    this.deps.cancelBackgroundScan().catch(() => undefined);
    // The channel left behind is written now; what it held is let go once written.
    this.flush();
    this.releaseEntries(handle);
    // A refresh of this channel may still be running from an earlier visit.
    const busy = handle !== null && (this.inFlight.get(handle) ?? 0) > 0;
    const cleared: Partial<SyncState> = { handle, banner: null, posts: [], stats: null, lastSync: null, syncStatus: busy ? 'syncing' : 'live' };
    if (handle === null) {
      this.set({ ...cleared, opening: false });
      return;
    }
    const entry = this.entry(handle);
    // A cache already in memory is shown in the same change, with no empty
    // view in between (start to a cached dashboard).
    const ready = entry.settled;
    if (!ready) {
      this.set({ ...cleared, opening: true });
      await entry.loaded;
      if (seq !== this.openSeq || this.disposed) return;
    }
    const cache = entry.cache;
    const opened = cache ? { posts: cache.posts, stats: cache.stats, lastSync: cache.timestamp, opening: false } : { opening: false };
    this.set(ready ? { ...cleared, ...opened } : opened);
    if (!this.state.online) {
      this.set({ syncStatus: 'offline', banner: cache ? this.state.banner : { type: 'connection', message: OFFLINE_NO_CACHE } });
      return;
    }
    if (!cache) await this.refresh({ mode: 'initial' });
  }

  /** Scan or scoped refresh of the selected channel, by mode or by the triggering click. */
  async refresh(arg?: RefreshArg): Promise<void> {
    const handle = this.state.handle;
    if (!handle || this.disposed) return;
    const mode = refreshModeOf(arg);
    if (!this.state.online) {
      this.set({ syncStatus: 'offline', banner: { type: 'connection', message: OFFLINE_SNAPSHOT } });
      return;
    }
    this.set({ syncStatus: 'syncing', banner: null });
    this.inFlight.set(handle, (this.inFlight.get(handle) ?? 0) + 1);
    try {
      if (mode === 'scoped') await this.scopedRefresh(handle);
      else await this.scan(handle);
      if (this.state.handle === handle) this.set({ syncStatus: 'live' });
    } catch (err) {
      this.log('Refresh failed:', err);
      // A failure belongs to its own channel: another one's view keeps its banner.
      if (this.state.handle === handle) {
        const c = this.deps.classify(errorText(err));
        const status = STATUS_KINDS.includes(c.status as SyncStatus) ? (c.status as SyncStatus) : 'error';
        this.set({ banner: { type: c.type, message: c.message }, syncStatus: status });
      }
    } finally {
      const left = (this.inFlight.get(handle) ?? 1) - 1;
      if (left > 0) this.inFlight.set(handle, left);
      else this.inFlight.delete(handle);
    }
  }

  private updateRecord(handle: string, result: ChannelResultFields | null | undefined): void {
    const subs = result?.subscribers_count;
    if (typeof subs !== 'number' || !Number.isFinite(subs) || subs === 0) return;
    const name = result?.channel_title ? result.channel_title : this.deps.channelName(handle);
    this.deps.updateChannel(handle, { subs, name });
  }

  private push(handle: string): void {
    this.deps.pushChannelAuto(handle).catch(() => undefined);
  }

  private async scan(handle: string): Promise<void> {
    const result = (await this.deps.scanChannel(handle)) as ScanResult | null;
    if (!result || !Array.isArray(result.posts) || result.posts.length === 0) return;
    const stats = statsOf(result);
    this.updateRecord(handle, result);
    const now = this.now();
    const posts = mapPosts(result.posts, true, now);
    if (posts.length === 0) return;
    if (this.state.handle === handle) this.set({ posts, stats, lastSync: now });
    this.replaceCache(handle, { posts: cutToCacheLimit(posts), stats, timestamp: now });
    this.push(handle);
  }

  private async scopedRefresh(handle: string): Promise<void> {
    const sentWith = this.state.posts;
    const sinceId = maxRawId(sentWith);
    const ids = this.deps.visibleIds().filter((id) => Number.isFinite(id));
    if (sinceId === 0 && ids.length === 0) return;
    const opts: { sinceId?: number; ids?: number[] } = {};
    if (sinceId) opts.sinceId = sinceId;
    if (ids.length) opts.ids = ids;
    const result = (await this.deps.refreshChannel(handle, opts)) as RefreshResult | null;
    const stats = statsOf(result);
    this.updateRecord(handle, result);
    const now = this.now();
    const refreshed = mapPosts(result?.refreshed_posts, false, now);
    const delta = mapPosts(result?.delta_posts, false, now);
    const merged = (base: readonly PostRecord[]) => cutToCacheLimit(mergePosts(mergePosts(base, refreshed), delta));
    // The answer goes into the channel's held cache, never into what the view
    // happens to show: a channel being reopened shows nothing until its cache
    // is read, and merging into that would lose every cached post.
    await this.changeCache(handle, (cached) => [{ posts: merged(cached ? cached.posts : sentWith), stats, timestamp: now }, 'now']);
    if (this.state.handle === handle) {
      // Merged into what is shown now, so background batches that arrived meanwhile stay.
      this.set({ posts: merged(this.state.posts), stats, lastSync: now });
    }
    this.push(handle);
  }

  /** Applies one `telethon:progress` payload. */
  handleProgress(payload: unknown): void {
    if (!payload || typeof payload !== 'object' || this.disposed) return;
    const p = payload as { type?: unknown; handle?: unknown; total_so_far?: unknown; cap?: unknown; new_posts?: unknown; wait_seconds?: unknown };
    if (typeof p.handle !== 'string') return;
    const handle = this.deps.canonical(p.handle);
    if (handle === '@') return;
    if (p.type === 'background') {
      const total = typeof p.total_so_far === 'number' ? p.total_so_far : 0;
      const cap = typeof p.cap === 'number' ? p.cap : 5000;
      const batch = mapPosts(p.new_posts, false, this.now());
      const wait = typeof p.wait_seconds === 'number' && p.wait_seconds > 0 ? p.wait_seconds : 0;
      const patch: Partial<SyncState> = { backgroundScan: wait ? { handle, total_so_far: total, cap, wait_seconds: wait } : { handle, total_so_far: total, cap } };
      if (this.state.handle === handle && batch.length > 0) patch.posts = mergePosts(this.state.posts, batch);
      this.set(patch);
      // A notice that only says the pass is waiting brings nothing.
      if (wait && batch.length === 0) return;
      // Every batch, even an empty one, means the channel was synced now. A
      // batch that changes no cached post (older posts once the cache is full)
      // only moves the time stamp, which goes with the next write.
      const now = this.now();
      void this.changeCache(handle, (cached) => {
        const base = cached ? cached.posts : [];
        const posts = batch.length > 0 ? cutToCacheLimit(mergePosts(base, batch)) : base;
        if (posts.length === 0) return null;
        return [{ posts, stats: cached ? cached.stats : null, timestamp: now }, samePosts(base, posts) ? 'later' : 'soon'];
      });
    } else if (p.type === 'background_complete' || p.type === 'background_error') {
      if (this.state.backgroundScan?.handle === handle) this.set({ backgroundScan: null });
      if (p.type === 'background_complete') this.push(handle);
    }
  }

  /** The engine stopped: its background pass went with it. */
  engineStopped(): void {
    if (this.state.backgroundScan) this.set({ backgroundScan: null });
  }

  /** Follows the page's online and offline events. */
  setOnline(online: boolean): void {
    if (online === this.state.online) return;
    this.set({ online });
    if (online && this.state.banner?.type === 'connection') void this.refresh();
  }

  /** Replaces the banner (export failures). */
  showBanner(banner: Banner | null): void {
    this.set({ banner });
  }

  /** Clears the banner. */
  dismissBanner(): void {
    this.set({ banner: null });
  }

  /**
   * Lets go of a channel's held cache without writing it, for a cache that is
   * being deleted from the store: nothing held is written back afterwards, and
   * the next use reads the store again. What the view shows stays.
   */
  forgetCache(handle: string): void {
    const entry = this.entries.get(handle);
    if (entry) entry.dropped = true;
    this.entries.delete(handle);
  }

  /** Deletes a channel's post cache; a failure is ignored. */
  async deleteCache(handle: string): Promise<void> {
    this.forgetCache(handle);
    try {
      await this.deps.store.delete(scanKey(handle));
    } catch {
      /* the record goes anyway */
    }
  }
}
