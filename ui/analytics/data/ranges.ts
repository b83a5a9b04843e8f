// Dashboard ranges and the post times every windowed figure is built from.
import type { PostRecord } from './types';

// The ranges and their windows are the engine's too.
export { DAY_MS, RANGES, rangeDays, windowOf } from '../../../sidecar/src/shared/windows';

// Recomputing the dashboard reads the time of every held post several times,
// so parsed dates are remembered by their text; the table is dropped when it
// grows past what a few full channels hold.
const TIME_CACHE_LIMIT = 50_000;
let timeCache = new Map<string, number | null>();

/** Publication time of a post in ms, or null when it has no usable `fullDate`. */
export function postTime(post: PostRecord): number | null {
  const text = post.fullDate;
  if (!text) return null;
  let t = timeCache.get(text);
  if (t === undefined) {
    const parsed = Date.parse(text);
    t = Number.isFinite(parsed) ? parsed : null;
    if (timeCache.size >= TIME_CACHE_LIMIT) timeCache = new Map();
    timeCache.set(text, t);
  }
  return t;
}

/** A copy of the posts sorted by publication time, oldest first (undated ones as time 0); ties keep their order. */
export function sortByTime(posts: readonly PostRecord[]): PostRecord[] {
  const n = posts.length;
  const times = new Float64Array(n);
  let ascending = true;
  let descending = true;
  for (let i = 0; i < n; i++) {
    times[i] = postTime(posts[i]) ?? 0;
    if (i > 0) {
      if (times[i] < times[i - 1]) ascending = false;
      if (times[i] >= times[i - 1]) descending = false;
    }
  }
  // Held posts are usually newest first already; only mixed lists need a real sort.
  if (ascending) return posts.slice();
  if (descending) return posts.slice().reverse();
  const order = Array.from({ length: n }, (_, i) => i);
  order.sort((a, b) => times[a] - times[b] || a - b);
  return order.map((i) => posts[i]);
}
