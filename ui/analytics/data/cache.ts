// The per-channel post cache in the key-value store.
import { scanKey } from '../../foundation/channels';
import type { ChannelStats, PostCache } from './types';

/** The store operations the post cache needs. */
export interface CacheStore {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<unknown>;
  delete(key: string): Promise<unknown>;
}

/** The cache value when it holds at least one post, else null. */
export function asPostCache(value: unknown): PostCache | null {
  if (!value || typeof value !== 'object') return null;
  const v = value as Partial<PostCache>;
  if (!Array.isArray(v.posts) || v.posts.length === 0) return null;
  const timestamp = typeof v.timestamp === 'number' && Number.isFinite(v.timestamp) ? v.timestamp : null;
  return {
    posts: v.posts,
    stats: v.stats && typeof v.stats === 'object' ? (v.stats as ChannelStats) : null,
    timestamp: timestamp ?? 0,
  };
}

/** Reads a channel's post cache; an absent or unreadable one gives null. */
export async function readPostCache(store: CacheStore, handle: string): Promise<PostCache | null> {
  try {
    return asPostCache(await store.get(scanKey(handle)));
  } catch {
    return null;
  }
}

/** A read of one channel's post cache started ahead of its use; `done` holds what it gave once it is in. */
export interface CacheRead {
  handle: string;
  read: Promise<PostCache | null>;
  done?: { cache: PostCache | null };
}

/** Starts reading a channel's post cache, keeping the result where a later caller can take it at once. */
export function startCacheRead(store: CacheStore, handle: string): CacheRead {
  const started: CacheRead = { handle, read: readPostCache(store, handle) };
  void started.read.then((cache) => {
    started.done = { cache };
  });
  return started;
}

/** Writes a channel's post cache. */
export function writePostCache(store: CacheStore, handle: string, cache: PostCache): Promise<unknown> {
  return store.set(scanKey(handle), cache);
}
