// The dashboard's time ranges and the windows its key figures compare: the
// page's KPI strip and the engine's channel summary count the same posts.

/** One day in milliseconds. */
export const DAY_MS = 86_400_000;

/** The range keys, in the order the range selector shows them. */
export const RANGES = ['24h', '7d', '30d', '90d', 'all'] as const;

/** A dashboard range. */
export type Range = (typeof RANGES)[number];

const RANGE_DAYS: Readonly<Record<Range, number | null>> = { '24h': 1, '7d': 7, '30d': 30, '90d': 90, all: null };

/** Whether `value` is a range key (own keys only: "toString" is none). */
export function isRange(value: unknown): value is Range {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(RANGE_DAYS, value);
}

/** Length of a range in days; null for `all`; 30 for anything unknown. */
export function rangeDays(range: string): number | null {
  return isRange(range) ? RANGE_DAYS[range] : 30;
}

/** The window of a range that a post lies in. */
export type RangeWindow = 'current' | 'previous' | null;

/**
 * Where a post published at `time` lies for a range of `days` (null: all
 * time) at `now`: in the current window (up to `days` old, with a day of
 * slack for clocks ahead), in the previous one of equal length before it, or
 * in neither.
 */
export function windowOf(time: number, now: number, days: number | null): RangeWindow {
  if (days === null) return 'current';
  const age = now - time;
  if (age > -DAY_MS && age <= days * DAY_MS) return 'current';
  if (age > days * DAY_MS && age <= 2 * days * DAY_MS) return 'previous';
  return null;
}
