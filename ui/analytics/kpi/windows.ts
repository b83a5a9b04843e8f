// The current and previous windows of a range and the figures of each.
import { postTime, rangeDays, windowOf } from '../data/ranges';
import type { PostRecord } from '../data/types';

/** Posts of the current range and of the range of equal length before it. */
export interface RangeWindows {
  current: PostRecord[];
  previous: PostRecord[];
}

/** Splits the dated posts into the current window (a day of future slack) and the previous one. */
export function rangeWindows(posts: readonly PostRecord[], range: string, now: number): RangeWindows {
  const days = rangeDays(range);
  const current: PostRecord[] = [];
  const previous: PostRecord[] = [];
  for (const p of posts) {
    const t = postTime(p);
    if (t === null) continue;
    const w = windowOf(t, now, days);
    if (w === 'current') current.push(p);
    else if (w === 'previous') previous.push(p);
  }
  return { current, previous };
}

/** Per-window averages and rates. */
export interface WindowFigures {
  count: number;
  meanViews: number;
  meanReactions: number;
  /** Mean views relative to subscribers, in percent. */
  engagement: number;
  /** Forwards relative to views, in percent. */
  share: number;
}

/** Figures of one window; `subs` 0 means unknown. */
export function windowFigures(posts: readonly PostRecord[], subs: number): WindowFigures {
  let views = 0;
  let reactions = 0;
  let forwards = 0;
  for (const p of posts) {
    views += p.views || 0;
    reactions += p.reactions || 0;
    forwards += p.forwards || 0;
  }
  const n = posts.length;
  const meanViews = n ? views / n : 0;
  return {
    count: n,
    meanViews,
    meanReactions: n ? reactions / n : 0,
    engagement: subs ? (meanViews / subs) * 100 : 0,
    share: views ? (forwards / views) * 100 : 0,
  };
}

/** Relative change in percent with one decimal ("+12.5%", "-3.0%", "+0%", or "—"). */
export function relativeChange(cur: number, prev: number, isAll: boolean): string {
  if (isAll) return '—';
  if (prev === 0 && cur === 0) return '+0%';
  if (prev === 0) return '—';
  const p = ((cur - prev) / prev) * 100;
  return `${p >= 0 ? '+' : ''}${p.toFixed(1)}%`;
}

/** Absolute change of a count ("+4", "+0", "-2", or "—"). */
export function absoluteChange(cur: number, prev: number, isAll: boolean): string {
  if (isAll) return '—';
  const d = cur - prev;
  return `${d >= 0 ? '+' : ''}${d}`;
}
