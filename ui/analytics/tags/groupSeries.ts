// Members of a tag group and the daily views summed over their cached posts.
import type { ChannelRecord } from '../../foundation/types';
import type { PostCache } from '../data/types';

const DAY_MS = 86_400_000;

/** The group view's own ranges. */
export type GroupRange = '30d' | '90d' | '180d' | '365d';
export const GROUP_RANGES: readonly GroupRange[] = ['30d', '90d', '180d', '365d'];
const GROUP_DAYS: Record<string, number> = { '30d': 30, '90d': 90, '180d': 180, '365d': 365 };

/** Days of a group range; 30 for an unknown key. */
export const getGroupDays = (range: string): number => GROUP_DAYS[range] ?? 30;

const norm = (s: unknown): string => (typeof s === 'string' ? s.trim().toLowerCase() : '');

/** The channels carrying the tag, compared trimmed and lower-cased, in list order. */
export function getGroupMembers(channels: readonly ChannelRecord[], tag: string): ChannelRecord[] {
  const want = norm(tag);
  if (!want) return [];
  return channels.filter((c) => Array.isArray(c.tags) && c.tags.some((t) => norm(t) === want));
}

/** The summed daily series of a group over a window. */
export interface GroupSeries {
  /** N daily sums, oldest first; the last is today's (UTC days). */
  series: number[];
  /** Views of every post counted in the window. */
  total: number;
  /** Handles of the members with at least one post in the window. */
  withData: Set<string>;
  /** Handles of the members whose cache holds any posts at all. */
  cached: Set<string>;
}

const utcDay = (ms: number): string => new Date(ms).toISOString().slice(0, 10);

const hasPosts = (cache: PostCache | null | undefined): cache is PostCache =>
  !!cache && Array.isArray(cache.posts) && cache.posts.length > 0;

/** Sums the members' cached views per UTC calendar day over the last N days before `now`. */
export function getGroupSeries(
  members: readonly { handle: string }[],
  caches: Readonly<Record<string, PostCache | null | undefined>>,
  days: number,
  now: number,
): GroupSeries {
  const start = now - days * DAY_MS;
  const buckets = new Map<string, number>();
  const withData = new Set<string>();
  const cached = new Set<string>();
  let total = 0;
  for (const { handle } of members) {
    const cache = caches[handle];
    if (!hasPosts(cache)) continue;
    cached.add(handle);
    for (const post of cache.posts) {
      const t = post && typeof post.fullDate === 'string' ? Date.parse(post.fullDate) : NaN;
      if (!Number.isFinite(t) || t < start) continue;
      const views = typeof post.views === 'number' && Number.isFinite(post.views) ? post.views : 0;
      const day = utcDay(t);
      buckets.set(day, (buckets.get(day) ?? 0) + views);
      total += views;
      withData.add(handle);
    }
  }
  const series: number[] = [];
  for (let k = days - 1; k >= 0; k--) series.push(buckets.get(utcDay(now - k * DAY_MS)) ?? 0);
  return { series, total, withData, cached };
}

const shortDate = (ms: number): string => new Date(ms).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });

/** Start, middle (from 14 days) and end labels of the group chart, in local time. */
export function getGroupAxisLabels(days: number, now: number): { start: string; middle?: string; end: string } {
  return {
    start: shortDate(now - (days - 1) * DAY_MS),
    middle: days >= 14 ? shortDate(now - Math.floor(days / 2) * DAY_MS) : undefined,
    end: shortDate(now),
  };
}
