// What the channel view shows for the selected channel and how it is brought
// up to date: opening a channel from its post cache, scans and scoped
// refreshes through the engine, background passes, stale-cache refreshes, the
// online flag and the banners. Kept free of any component so every rule runs
// under plain timers and promises; the post caches it reads and changes are
// held and written by PostCaches.
import type { BackgroundScan, SyncStatus } from '../../foundation/types';
import { cutToCacheLimit, mergePosts } from './merge';
import { mapPosts } from './mapPost';
import { errorText } from '../../foundation/banners';
import { samePosts, type PostCaches } from './postCache';
import { refreshModeOf, type RefreshArg } from './refreshMode';
import type { Banner, ChannelResultFields, ChannelStats, PostRecord, RefreshResult, ScanResult } from './types';

/** A cache older than this is refreshed on its own shortly after it is shown. */
export const STALE_AFTER_MS = 7_200_000;
/** Delay before a stale cache is refreshed, so quick channel hopping sends nothing. */
export const STALE_REFRESH_DELAY_MS = 800;
/** Banner text when a channel without cache is opened offline. */
export const OFFLINE_NO_CACHE = "You're offline. Add this channel back later.";
/** Banner text when a refresh is asked for offline. */
export const OFFLINE_SNAPSHOT = "You're offline. Showing the last cached snapshot.";

/** What the channel view holds for the selected channel. */
export interface ChannelViewState {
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

/** Everything the refreshes reach outside themselves, besides the post caches. */
export interface ChannelRefreshDeps {
  /** `scan_channel` through the engine client. */
  scanChannel(handle: string): Promise<unknown>;
  /** `refresh_channel` through the engine client. */
  refreshChannel(handle: string, opts: { sinceId?: number; ids?: number[] }): Promise<unknown>;
  /** `cancel_background_scan`. */
  cancelBackgroundScan(): Promise<unknown>;
  /** `sync_push_channel_auto` for a canonical handle (cloud sync). */
  pushChannelAuto(handle: string): Promise<unknown>;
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
  /** Sink for "Refresh failed:". */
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

/** Status the sidebar shows: offline first, then an expired session, else the channel's status. */
export function sidebarStatus(state: Pick<ChannelViewState, 'online' | 'banner' | 'syncStatus'>): SyncStatus {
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

/** The selected channel's view state and the rules that refresh it, observable by components. */
export class ChannelRefresh {
  private state: ChannelViewState;
  private listeners = new Set<() => void>();
  private openSeq = 0;
  private inFlight = new Map<string, number>();
  private staleKey = '';
  private staleTimer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;

  constructor(
    private deps: ChannelRefreshDeps,
    private caches: PostCaches,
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
  getState(): ChannelViewState {
    return this.state;
  }

  /** Calls `fn` after every change; returns the unsubscribe function. */
  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  /** Stops timers and further notifications (the caches are flushed by their owner). */
  dispose(): void {
    this.disposed = true;
    this.clearStaleTimer();
    this.listeners.clear();
  }

  private now(): number {
    return this.deps.now ? this.deps.now() : Date.now();
  }

  private log(message: string, err: unknown): void {
    if (this.deps.log) this.deps.log(message, err);
    else console.error(message, err);
  }

  private set(patch: Partial<ChannelViewState>): void {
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
    void this.caches.flush();
    this.caches.release(handle);
    // A refresh of this channel may still be running from an earlier visit.
    const busy = handle !== null && (this.inFlight.get(handle) ?? 0) > 0;
    const cleared: Partial<ChannelViewState> = { handle, banner: null, posts: [], stats: null, lastSync: null, syncStatus: busy ? 'syncing' : 'live' };
    if (handle === null) {
      this.set({ ...cleared, opening: false });
      return;
    }
    const held = this.caches.hold(handle);
    // A cache already in memory is shown in the same change, with no empty
    // view in between (start to a cached dashboard).
    const ready = held.settled;
    if (!ready) {
      this.set({ ...cleared, opening: true });
      await held.loaded;
      if (seq !== this.openSeq || this.disposed) return;
    }
    const cache = held.cache;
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
    this.caches.replace(handle, { posts: cutToCacheLimit(posts), stats, timestamp: now });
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
    await this.caches.change(handle, (cached) => [{ posts: merged(cached ? cached.posts : sentWith), stats, timestamp: now }, 'now']);
    if (this.state.handle === handle) {
      // Merged into what is shown now, so background batches that arrived meanwhile stay.
      this.set({ posts: merged(this.state.posts), stats, lastSync: now });
    }
    this.push(handle);
  }

  /** Applies one `telethon:progress` payload. */
  handleProgress(payload: unknown): void {
    if (!payload || typeof payload !== 'object' || this.disposed) return;
    const p = payload as { type?: unknown; handle?: unknown; total_so_far?: unknown; cap?: unknown; new_posts?: unknown; wait_seconds?: unknown; error?: unknown };
    if (typeof p.handle !== 'string') return;
    const handle = this.deps.canonical(p.handle);
    if (handle === '@') return;
    if (p.type === 'refresh_cycle') {
      if (p.error === undefined) this.cycleRefreshed(handle, payload as ChannelResultFields & { new_posts?: unknown });
    } else if (p.type === 'background') {
      const total = typeof p.total_so_far === 'number' ? p.total_so_far : 0;
      const cap = typeof p.cap === 'number' ? p.cap : 5000;
      const batch = mapPosts(p.new_posts, false, this.now());
      const wait = typeof p.wait_seconds === 'number' && p.wait_seconds > 0 ? p.wait_seconds : 0;
      const patch: Partial<ChannelViewState> = { backgroundScan: wait ? { handle, total_so_far: total, cap, wait_seconds: wait } : { handle, total_so_far: total, cap } };
      if (this.state.handle === handle && batch.length > 0) patch.posts = mergePosts(this.state.posts, batch);
      this.set(patch);
      // A notice that only says the pass is waiting brings nothing.
      if (wait && batch.length === 0) return;
      // Every batch, even an empty one, means the channel was synced now. A
      // batch that changes no cached post (older posts once the cache is full)
      // only moves the time stamp, which goes with the next write.
      const now = this.now();
      void this.caches.change(handle, (cached) => {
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

  /**
   * One channel of a refresh of every channel is done: its new posts go into
   * its cache (and the view, when it is the one shown), its figures into the
   * channel list. A channel whose cache is not held is read, changed and let
   * go, so a cycle over many channels holds none of them.
   */
  private cycleRefreshed(handle: string, result: ChannelResultFields & { new_posts?: unknown }): void {
    this.updateRecord(handle, result);
    const now = this.now();
    const fresh = mapPosts(result.new_posts, false, now);
    const shown = this.state.handle === handle;
    if (shown && fresh.length > 0) this.set({ posts: cutToCacheLimit(mergePosts(this.state.posts, fresh)), lastSync: now });
    else if (shown) this.set({ lastSync: now });
    void this.caches
      .change(handle, (cached) => {
        // A channel never scanned is left to its first opening, which scans it.
        if (!cached) return null;
        const posts = fresh.length > 0 ? cutToCacheLimit(mergePosts(cached.posts, fresh)) : cached.posts;
        return [{ posts, stats: cached.stats, timestamp: now }, 'now'];
      })
      // Written, then let go unless it is the channel shown.
      .then(() => this.caches.flush())
      .then(() => this.caches.release(this.state.handle));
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
}
