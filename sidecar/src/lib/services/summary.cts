// The key figures of a channel's dashboard over a range, computed from the
// archive's posts: the same windows and figures the page shows in its KPI
// strip, as numbers instead of formatted texts.

import type { ArchivedPost, Snapshot } from './types.cjs';
import { DAY_MS, RANGES as RANGE_KEYS, isRange as isRangeKey, rangeDays, windowOf, type Range as RangeKey } from '../../shared/windows.js';

// The ranges and their windows are the page's KPI strip's (shared/windows).
export const DAY = DAY_MS;
export type Range = RangeKey;
/** Days of each range; null: everything. */
export const RANGES = Object.fromEntries(RANGE_KEYS.map((r) => [r, rangeDays(r)])) as Readonly<Record<Range, number | null>>;

/** True for a range name: own keys only, so "toString" or "__proto__" is none. */
export const isRange = (text: string): text is Range => isRangeKey(text);

export interface Figures {
  posts: number;
  views: number;
  forwards: number;
  reactions: number;
  avg_views: number;
  engagement_rate: number;
  share_rate: number;
  reactions_per_post: number;
}

const round2 = (x: number): number => Math.round(x * 100) / 100;

function figures(posts: ArchivedPost[], subs: number | null): Figures {
  let views = 0;
  let forwards = 0;
  let reactions = 0;
  for (const p of posts) {
    views += p.views || 0;
    forwards += p.forwards || 0;
    reactions += p.reactions || 0;
  }
  const n = posts.length;
  const avgViews = n ? views / n : 0;
  return {
    posts: n,
    views,
    forwards,
    reactions,
    avg_views: round2(avgViews),
    engagement_rate: subs ? round2((avgViews / subs) * 100) : 0,
    share_rate: views ? round2((forwards / views) * 100) : 0,
    reactions_per_post: n ? round2(reactions / n) : 0,
  };
}

/** Percent change; 0 when both are 0, null when only the previous one is. */
function relative(cur: number, prev: number): number | null {
  if (prev === 0) return cur === 0 ? 0 : null;
  return round2(((cur - prev) / prev) * 100);
}

/** Subscriber change over 30 days from the channel's snapshots (oldest first), or null. */
function subsChange30d(snapshots: Snapshot[] | undefined, subs: number | null, now: number): number | null {
  if (!Array.isArray(snapshots) || snapshots.length < 2 || typeof subs !== 'number') return null;
  const from = now - 30 * DAY;
  const base = snapshots.find((s) => Date.parse(s.at) >= from) || snapshots[0];
  return subs - base.subs;
}

export interface SummaryInput {
  handle: string;
  range: Range;
  /** The archive's posts of at least the current and previous windows. */
  posts: ArchivedPost[];
  subs: number | null;
  snapshots?: Snapshot[];
  now?: number;
}

/** Summary of `handle` over `range`. */
export function summarize({ handle, range, posts, subs, snapshots, now = Date.now() }: SummaryInput) {
  const days = RANGES[range];
  const cur: ArchivedPost[] = [];
  const prev: ArchivedPost[] = [];
  for (const p of posts) {
    const t = Date.parse(p.published_at);
    if (!Number.isFinite(t)) continue;
    const w = windowOf(t, now, days);
    if (w === 'current') cur.push(p);
    else if (w === 'previous') prev.push(p);
  }
  const current = figures(cur, subs);
  const previous = days === null ? null : figures(prev, subs);
  const change: Record<string, number | null> = {};
  for (const k of ['avg_views', 'engagement_rate', 'share_rate', 'reactions_per_post'] as const) change[k] = previous ? relative(current[k], previous[k]) : null;
  change.posts = previous ? current.posts - previous.posts : null;
  return {
    handle,
    range,
    subscribers: typeof subs === 'number' ? subs : null,
    subscribers_change_30d: subsChange30d(snapshots, subs, now),
    current,
    previous,
    change,
  };
}
