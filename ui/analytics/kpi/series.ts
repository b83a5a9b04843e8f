// Sparkline series of the key figures and the posts-per-period histogram.
import { DAY_MS, postTime, rangeDays, sortByTime } from '../data/ranges';
import type { PostRecord } from '../data/types';

/** Most points a key-figure sparkline shows. */
export const SPARK_POINTS = 12;

/** Reduces a series to at most 12 points, each the mean of a consecutive bucket. */
export function bucketSeries(values: readonly number[]): number[] {
  const L = values.length;
  if (L <= SPARK_POINTS) return [...values];
  const out: number[] = [];
  for (let b = 0; b < SPARK_POINTS; b++) {
    const from = Math.floor((b * L) / SPARK_POINTS);
    const to = Math.floor(((b + 1) * L) / SPARK_POINTS);
    let sum = 0;
    for (let i = from; i < to; i++) sum += values[i];
    out.push(to > from ? sum / (to - from) : 0);
  }
  return out;
}

/** Posts the sparklines are drawn from: the current window, else the first 60 dated posts held; oldest first. */
export function sparkSource(current: readonly PostRecord[], held: readonly PostRecord[]): PostRecord[] {
  if (current.length > 0) return sortByTime(current);
  const dated: PostRecord[] = [];
  for (const p of held) {
    if (postTime(p) === null) continue;
    dated.push(p);
    if (dated.length === 60) break;
  }
  return sortByTime(dated);
}

/** The four per-post series, each already reduced to at most 12 points. */
export interface KpiSeries {
  views: number[];
  reactions: number[];
  reach: number[];
  share: number[];
}

/** Per-post series of views, reactions, reach (views per subscriber) and share rate. */
export function kpiSeries(source: readonly PostRecord[], subs: number): KpiSeries {
  const views = source.map((p) => p.views || 0);
  return {
    views: bucketSeries(views),
    reactions: bucketSeries(source.map((p) => p.reactions || 0)),
    reach: bucketSeries(views.map((v) => (subs ? (v / subs) * 100 : 0))),
    share: bucketSeries(source.map((p) => (p.views ? ((p.forwards || 0) / p.views) * 100 : 0))),
  };
}

/** Twelve post counters over the range, the last one the most recent; empty for an empty window. */
export function postsHistogram(current: readonly PostRecord[], range: string, now: number): number[] {
  if (current.length === 0) return [];
  let span = rangeDays(range);
  if (span === null) {
    let oldest = 0;
    for (const p of current) oldest = Math.max(oldest, (now - (postTime(p) ?? now)) / DAY_MS);
    span = Math.max(1, oldest);
  }
  const slot = span / 12;
  const counters = new Array<number>(12).fill(0);
  for (const p of current) {
    const a = (now - (postTime(p) ?? now)) / DAY_MS;
    counters[Math.min(11, Math.max(0, 11 - Math.floor(a / slot)))]++;
  }
  return counters;
}
