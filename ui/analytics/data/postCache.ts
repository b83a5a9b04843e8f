// Channels' post caches held in memory while in use and written behind: a
// change marked "now" is written at once, "soon" at most WRITE_BEHIND_MS later
// in one write with whatever else came meanwhile, and "later" (a time stamp
// alone) with the next write or flush. The store is read only when a channel's
// cache is not held.
import { scanKey } from '../../foundation/channels';
import { type CacheRead, type CacheStore, readPostCache, writePostCache } from './cache';
import type { PostCache, PostRecord } from './types';

/** Longest time a background batch waits in memory before its cache is written. */
export const WRITE_BEHIND_MS = 1000;

/** How urgently a changed cache goes to the store. */
export type Urgency = 'now' | 'soon' | 'later';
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

/** A held cache as its readers see it. */
export interface HeldCache {
  readonly cache: PostCache | null;
  /** True once the stored value is in (`cache` is then final until changed). */
  readonly settled: boolean;
  /** Settles once the stored value is in. */
  readonly loaded: Promise<void>;
}

/** Whether two post lists hold the same records, field by field. */
export function samePosts(a: readonly PostRecord[], b: readonly PostRecord[]): boolean {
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

/** The post caches of the channels in use, written behind to the store. */
export class PostCaches {
  private entries = new Map<string, CacheEntry>();
  private flushTimer: ReturnType<typeof setTimeout> | null = null;
  /** Cache writes sent and not yet answered. */
  private readonly writes = new Set<Promise<void>>();

  constructor(
    private readonly store: CacheStore,
    /** Sink for "Cache write failed:". */
    private readonly log: (message: string, error: unknown) => void = (message, error) => console.error(message, error),
  ) {}

  /**
   * Sends every held change to the store now (channel change, window closing).
   * The writes leave before this returns, so a page that is going away still
   * hands them to the shell; the promise settles once the store has answered
   * every write in flight.
   */
  flush(): Promise<void> {
    if (this.flushTimer !== null) clearTimeout(this.flushTimer);
    this.flushTimer = null;
    for (const [handle, entry] of this.entries) this.send(handle, entry, 'later');
    return Promise.allSettled([...this.writes]).then(() => undefined);
  }

  /**
   * A channel's post cache: the one held in memory when there is one, else the
   * stored one (not kept). For screens that show other channels' caches.
   */
  async peek(handle: string): Promise<PostCache | null> {
    const entry = this.entries.get(handle);
    if (entry) {
      await entry.loaded;
      return entry.cache;
    }
    return readPostCache(this.store, handle);
  }

  /**
   * Takes a read of a post cache that was started before these caches existed
   * (the app root starts it while the session is checked), so the first use of
   * that channel does not read it again, and, when the read is already in,
   * holds it at once. Ignored once the channel is held.
   */
  preload(ahead: CacheRead): void {
    if (this.entries.has(ahead.handle)) return;
    if (!ahead.done) {
      this.entry(ahead.handle, ahead.read);
      return;
    }
    const entry = newEntry(ahead.done.cache);
    entry.settled = true;
    this.entries.set(ahead.handle, entry);
  }

  /** The held cache of `handle`, read from the store the first time. */
  hold(handle: string): HeldCache {
    return this.entry(handle);
  }

  /**
   * Applies `change` to the held cache of `handle` once it is read; `change`
   * answers the new cache and how soon it must be written, or null when it
   * changes nothing. Returns the cache after the change (null for a channel
   * forgotten meanwhile).
   */
  async change(handle: string, change: (cache: PostCache | null) => [PostCache, Urgency] | null): Promise<PostCache | null> {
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

  /** Replaces the cache of `handle` without reading the stored one, and writes it at once. */
  replace(handle: string, cache: PostCache): void {
    const entry = this.entry(handle);
    entry.replaced = true;
    entry.cache = cache;
    this.markDirty(handle, entry, 'now');
  }

  /** Lets go of held caches that have nothing left to write, except `keep`'s. */
  release(keep: string | null): void {
    for (const [handle, entry] of this.entries) {
      if (handle !== keep && entry.dirty === 'clean' && !entry.writing) this.entries.delete(handle);
    }
  }

  /**
   * Lets go of a channel's held cache without writing it, for a cache that is
   * being deleted from the store: nothing held is written back afterwards, and
   * the next use reads the store again.
   */
  forget(handle: string): void {
    const entry = this.entries.get(handle);
    if (entry) entry.dropped = true;
    this.entries.delete(handle);
  }

  /** Deletes a channel's post cache; a failure is ignored. */
  async delete(handle: string): Promise<void> {
    this.forget(handle);
    try {
      await this.store.delete(scanKey(handle));
    } catch {
      /* the record goes anyway */
    }
  }

  private entry(handle: string, read?: Promise<PostCache | null>): CacheEntry {
    const held = this.entries.get(handle);
    if (held) return held;
    const created = newEntry(null);
    created.loaded = (read ?? readPostCache(this.store, handle))
      .then(
        (cache) => {
          if (!created.replaced) created.cache = cache;
        },
        () => undefined,
      )
      .finally(() => {
        created.settled = true;
      });
    this.entries.set(handle, created);
    return created;
  }

  private markDirty(handle: string, entry: CacheEntry, urgency: Urgency): void {
    if (URGENCY_RANK[urgency] > URGENCY_RANK[entry.dirty]) entry.dirty = urgency;
    if (urgency === 'now') this.send(handle, entry, 'now');
    else if (urgency === 'soon' && this.flushTimer === null) {
      this.flushTimer = setTimeout(() => {
        this.flushTimer = null;
        for (const [h, e] of this.entries) this.send(h, e, 'soon');
      }, WRITE_BEHIND_MS);
    }
  }

  /**
   * Writes the entry's current cache when its pending change is at least
   * `least` urgent. One write per channel is on its way at a time; changes made
   * meanwhile go out in one write when it is answered.
   */
  private send(handle: string, entry: CacheEntry, least: Urgency): void {
    if (entry.dropped || entry.dirty === 'clean' || URGENCY_RANK[entry.dirty] < URGENCY_RANK[least] || !entry.cache) return;
    if (entry.writing && least !== 'later') return;
    const value = entry.cache;
    entry.dirty = 'clean';
    entry.writing = true;
    let sent: Promise<unknown>;
    try {
      sent = writePostCache(this.store, handle, value);
    } catch (err) {
      sent = Promise.reject(err);
    }
    const done = sent
      .catch((err) => this.log('Cache write failed:', err))
      .then(() => {
        entry.writing = false;
        if (entry.dirty === 'now' || entry.dirty === 'soon') this.send(handle, entry, entry.dirty);
      });
    this.writes.add(done);
    void done.then(() => this.writes.delete(done));
  }
}

function newEntry(cache: PostCache | null): CacheEntry {
  return { cache, loaded: Promise.resolve(), settled: false, replaced: false, dirty: 'clean', writing: false, dropped: false };
}
