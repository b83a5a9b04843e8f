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
  // Held lists are kept in id order after the first merge, so the usual case
  // (a batch into thousands of posts) is a single merging walk.
  return isDescending(held) ? mergeSorted(held, incoming) : mergeIndexed(held, incoming);
}

function isDescending(posts: readonly PostRecord[]): boolean {
  for (let i = 1; i < posts.length; i++) if (posts[i - 1].rawId < posts[i].rawId) return false;
  return true;
}

function mergeSorted(held: readonly PostRecord[], incoming: readonly PostRecord[]): PostRecord[] {
  // Stable sort keeps repeats of one id in arrival order; each later one is merged into the earlier.
  const sorted = [...incoming].sort(byRawIdDesc);
  const batch: PostRecord[] = [];
  for (const record of sorted) {
    const last = batch[batch.length - 1];
    if (last && last.rawId === record.rawId) batch[batch.length - 1] = mergeRecord(last, record);
    else batch.push(record);
  }
  const out: PostRecord[] = [];
  let i = 0;
  let j = 0;
  while (i < held.length && j < batch.length) {
    const a = held[i];
    const b = batch[j];
    if (a.rawId > b.rawId) {
      out.push(a);
      i++;
    } else if (a.rawId < b.rawId) {
      out.push(b);
      j++;
    } else {
      out.push(mergeRecord(a, b));
      i++;
      j++;
    }
  }
  while (i < held.length) out.push(held[i++]);
  while (j < batch.length) out.push(batch[j++]);
  return out;
}

function mergeIndexed(held: readonly PostRecord[], incoming: readonly PostRecord[]): PostRecord[] {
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
