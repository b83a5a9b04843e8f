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

// Parsing ISO dates dominates recomputation over thousands of posts, so each
// record's time is parsed once; records are never mutated after mapping.
const timeCache = new WeakMap<PostRecord, number | null>();

/** Publication time of a post in ms, or null when it has no usable `fullDate`. */
export function postTime(post: PostRecord): number | null {
  let t = timeCache.get(post);
  if (t === undefined) {
    const parsed = post.fullDate ? Date.parse(post.fullDate) : NaN;
    t = Number.isFinite(parsed) ? parsed : null;
    timeCache.set(post, t);
  }
  return t;
}
