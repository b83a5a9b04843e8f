// Everything the analytics column shows, computed from the posts of the range.
import { DAY_MS, postTime, rangeDays, sortByTime } from '../data/ranges';
import type { PostRecord } from '../data/types';
import { REACTION_COLOURS } from './palette';

/** One kind of the estimated reaction breakdown. */
export interface ReactionItem {
  emoji: string;
  label: string;
  count: number;
  color: string;
}

/** The analytics column's data. */
export interface DashboardData {
  growth: number[];
  cumViews: number[];
  topPosts: PostRecord[];
  /** Rows Monday to Sunday, columns hours 0 to 23. */
  heatmap: number[][];
  reactions: ReactionItem[];
  bestWindow: string;
  subsDelta: number;
  totalCumViews: number;
}

/** Reaction kinds with the share of a post's total each is estimated at. */
export const REACTION_KINDS = [
  { emoji: '👍', label: 'Like', share: 0.4, color: REACTION_COLOURS.like },
  { emoji: '🔥', label: 'Fire', share: 0.25, color: REACTION_COLOURS.fire },
  { emoji: '❤️', label: 'Heart', share: 0.2, color: REACTION_COLOURS.heart },
  { emoji: '🤔', label: 'Hmm', share: 0.08, color: REACTION_COLOURS.hmm },
  { emoji: '👏', label: 'Clap', share: 0.05, color: REACTION_COLOURS.clap },
  { emoji: '🤯', label: 'Mind blown', share: 0.02, color: REACTION_COLOURS.mindBlown },
] as const;

export const NOT_ENOUGH_DATA = 'Not enough data';
const WEEKDAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];

/** Dated posts of the range; no lower bound, so future-dated posts count. */
export function rangePosts(posts: readonly PostRecord[], range: string, now: number): PostRecord[] {
  const days = rangeDays(range);
  const limit = days === null ? Infinity : days * DAY_MS;
  return posts.filter((p) => {
    const t = postTime(p);
    return t !== null && now - t <= limit;
  });
}

/** Running total of views, oldest post first. */
export function cumulativeViews(posts: readonly PostRecord[]): number[] {
  const sorted = sortByTime(posts);
  let sum = 0;
  return sorted.map((p) => (sum += p.views || 0));
}

/** Synthetic subscriber series around `subs` (10,000 when unknown), one point per day of the range. */
export function growthSeries(subs: number, range: string, random: () => number = Math.random): number[] {
  const C = subs || 10_000;
  const days = rangeDays(range);
  const P = days === null ? 30 : Math.min(90, Math.max(7, days));
  const out: number[] = [];
  for (let t = 0; t < P; t++) {
    const j = (random() * 2 - 1) * 0.001;
    out.push(Math.round(C * (1 - (P - t) * 0.001 + j)));
  }
  return out;
}

/** Weekday (Monday 0) and hour of a UTC time, without building a Date. */
export function utcSlot(t: number): { day: number; hour: number } {
  const dayNumber = Math.floor(t / DAY_MS);
  const msOfDay = t - dayNumber * DAY_MS;
  // 1 January 1970 was a Thursday, index 3 when Monday is 0.
  return { day: (((dayNumber + 3) % 7) + 7) % 7, hour: Math.floor(msOfDay / 3_600_000) };
}

/** Views per weekday and hour (UTC), each post adding at most 5. */
export function postingHeatmap(posts: readonly PostRecord[]): number[][] {
  const grid = Array.from({ length: 7 }, () => new Array<number>(24).fill(0));
  for (const p of posts) {
    const t = postTime(p);
    if (t === null || !(p.views > 0)) continue;
    const { day, hour } = utcSlot(t);
    grid[day][hour] += Math.min(5, p.views / 1000);
  }
  return grid;
}

/** "Tue 9:00–11:00" for the first cell holding the greatest value, or "Not enough data". */
export function bestWindow(grid: readonly (readonly number[])[]): string {
  let best = 0;
  let at: [number, number] | null = null;
  for (let d = 0; d < 7; d++) {
    for (let h = 0; h < 24; h++) {
      const v = grid[d]?.[h] ?? 0;
      if (v > best) {
        best = v;
        at = [d, h];
      }
    }
  }
  if (!at) return NOT_ENOUGH_DATA;
  return `${WEEKDAYS[at[0]]} ${at[1]}:00–${at[1] + 2}:00`;
}

/** Reactions per kind, estimated from each post's total. */
export function reactionBreakdown(posts: readonly PostRecord[]): ReactionItem[] {
  const counts = REACTION_KINDS.map(() => 0);
  for (const p of posts) {
    const r = p.reactions || 0;
    if (r <= 0) continue;
    REACTION_KINDS.forEach((k, i) => (counts[i] += Math.round(r * k.share)));
  }
  return REACTION_KINDS.map((k, i) => ({ emoji: k.emoji, label: k.label, count: counts[i], color: k.color }));
}

/** Posts by views, highest first; ties keep the held order. */
export function topByViews(posts: readonly PostRecord[]): PostRecord[] {
  return [...posts].sort((a, b) => (b.views || 0) - (a.views || 0));
}

/** What the column needs to draw for the current range. */
export interface DashboardInput {
  posts: readonly PostRecord[];
  range: string;
  /** The stats' subscriber count, else the record's; 0 when unknown. */
  subs: number;
  now: number;
  random?: () => number;
}

/** The analytics column's data for the range. */
export function computeDashboard({ posts, range, subs, now, random }: DashboardInput): DashboardData {
  const inRange = rangePosts(posts, range, now);
  if (inRange.length === 0) {
    return {
      growth: [],
      cumViews: [],
      topPosts: [],
      heatmap: Array.from({ length: 7 }, () => new Array<number>(24).fill(0)),
      reactions: [],
      bestWindow: NOT_ENOUGH_DATA,
      subsDelta: 0,
      totalCumViews: 0,
    };
  }
  const growth = growthSeries(subs, range, random);
  const cumViews = cumulativeViews(inRange);
  const heatmap = postingHeatmap(inRange);
  return {
    growth,
    cumViews,
    topPosts: topByViews(inRange),
    heatmap,
    reactions: reactionBreakdown(inRange),
    bestWindow: bestWindow(heatmap),
    subsDelta: growth.length >= 2 ? growth[growth.length - 1] - growth[0] : 0,
    totalCumViews: cumViews.length ? cumViews[cumViews.length - 1] : 0,
  };
}
