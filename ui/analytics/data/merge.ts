// Merging incoming post records into the held ones.
import type { PostRecord } from './types';

/** Most posts a channel's post cache keeps. */
export const POST_CACHE_LIMIT = 500;

function mergeRecord(held: PostRecord, incoming: PostRecord): PostRecord {
  return {
    ...held,
    ...incoming,
    pinned: held.pinned,
    media: incoming.media ? incoming.media : held.media,
    mediaPath: incoming.mediaPath ? incoming.mediaPath : held.mediaPath,
  };
}

/**
 * Held and incoming records by `rawId`, highest first; an incoming record
 * overwrites the held one except for `pinned` and missing media.
 */
export function mergePosts(held: readonly PostRecord[], incoming: readonly PostRecord[]): PostRecord[] {
  if (incoming.length === 0) return [...held].sort(byRawIdDesc);
  const byId = new Map<number, number>();
  const out = held.slice();
  for (let i = 0; i < out.length; i++) byId.set(out[i].rawId, i);
  for (const record of incoming) {
    const at = byId.get(record.rawId);
    if (at === undefined) {
      byId.set(record.rawId, out.length);
      out.push(record);
    } else {
      out[at] = mergeRecord(out[at], record);
    }
  }
  return out.sort(byRawIdDesc);
}

function byRawIdDesc(a: PostRecord, b: PostRecord): number {
  return b.rawId - a.rawId;
}

/** The first `POST_CACHE_LIMIT` records. */
export function cutToCacheLimit(posts: readonly PostRecord[]): PostRecord[] {
  return posts.slice(0, POST_CACHE_LIMIT);
}
