// Coordinates of the bar and ranked-bars charts.
import { c1, lineAxisLabel } from './palette';
import type { GridLine } from './lineGeometry';

/** Bars of a bar chart with their grid. */
export interface BarGeometry {
  bars: { x: number; y: number; width: number; height: number }[];
  grid: GridLine[];
  plot: { left: number; top: number; right: number; bottom: number };
}

const BAR = { top: 12, right: 14, bottom: 22, left: 44 };

/** Bar chart geometry; an empty list draws as the single value 0. */
export function barGeometry(values: readonly number[] | null | undefined, width = 480, height = 160): BarGeometry {
  const list = values && values.length ? values.map((v) => (Number.isFinite(v) ? v : 0)) : [0];
  const pw = width - BAR.left - BAR.right;
  const ph = height - BAR.top - BAR.bottom;
  const max = Math.max(1, ...list);
  const s = pw / list.length;
  const gap = s > 6 ? 1 : s > 2 ? 0.5 : 0.25;
  const bottom = BAR.top + ph;
  const bars = list.map((v, i) => {
    const h = (v / max) * ph;
    return { x: c1(BAR.left + i * s), y: c1(bottom - h), width: c1(Math.max(0.5, s - gap)), height: c1(h) };
  });
  const grid = [0, 1, 2, 3, 4].map((k) => {
    const v = (max * k) / 4;
    return { y: c1(bottom - (v / max) * ph), label: lineAxisLabel(v) };
  });
  return { bars, grid, plot: { left: BAR.left, top: BAR.top, right: c1(BAR.left + pw), bottom: c1(bottom) } };
}

/** One item of a ranked-bars chart. */
export interface RankedItem {
  value: number;
  label: string;
  short: string;
}

/** One placed ranked bar with its track, label and short text. */
export interface RankedBar {
  x: number;
  width: number;
  barY: number;
  barHeight: number;
  trackY: number;
  trackHeight: number;
  labelX: number;
  labelY: number;
  shortY: number;
  /** The short text sits inside a bar at least 20 px tall. */
  shortInside: boolean;
}

const RANKED = { top: 8, right: 8, bottom: 28, left: 8 };

/** Ranked-bars chart geometry. */
export function rankedBarsGeometry(items: readonly RankedItem[], width = 480, height = 160): RankedBar[] {
  const n = items.length;
  if (n === 0) return [];
  const pw = width - RANKED.left - RANKED.right;
  const ph = height - RANKED.top - RANKED.bottom;
  const w = (pw - (n - 1) * 8) / n;
  const max = Math.max(...items.map((it) => it.value));
  const bottom = RANKED.top + ph;
  return items.map((it, i) => {
    const h = max > 0 ? (it.value / max) * ph : 0;
    const x = RANKED.left + i * (w + 8);
    const top = bottom - h;
    const inside = h >= 20;
    return {
      x: c1(x),
      width: c1(w),
      barY: c1(top),
      barHeight: c1(h),
      trackY: RANKED.top,
      trackHeight: c1(ph - h),
      labelX: c1(x + w / 2),
      labelY: c1(bottom + 12),
      shortY: c1(inside ? top + 12 : Math.max(top - 4, 16)),
      shortInside: inside,
    };
  });
}
