// Dashboard ranges and the post times every windowed figure is built from.
import type { PostRecord, Range } from './types';

/** One day in milliseconds. */
export const DAY_MS = 86_400_000;

/** The range selector's keys, in the order shown. */
export const RANGES: readonly Range[] = ['24h', '7d', '30d', '90d', 'all'];

const RANGE_DAYS: Record<string, number> = { '24h': 1, '7d': 7, '30d': 30, '90d': 90 };

/** Length of a range in days; null for `all`; 30 for anything unknown. */
export function rangeDays(range: string): number | null {
  if (range === 'all') return null;
  return RANGE_DAYS[range] ?? 30;
}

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
