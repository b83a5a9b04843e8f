// Cells of the posting-time heat-map and the donut's arcs.
import { c1 } from './palette';

/** Cell size and gap of the heat-map. */
export const HEAT_CELL = 14;
export const HEAT_STEP = 16;
export const HEAT_WIDTH = 24 * HEAT_STEP + 24;
export const HEAT_HEIGHT = 7 * HEAT_STEP + 22;

/** One heat-map cell. */
export interface HeatCell {
  row: number;
  hour: number;
  x: number;
  y: number;
  alpha: number;
}

/** The 168 cells of a 7 × 24 grid, tinted against the greatest value. */
export function heatCells(grid: readonly (readonly number[])[]): HeatCell[] {
  let max = 0;
  for (const row of grid) for (const v of row) if (v > max) max = v;
  const cells: HeatCell[] = [];
  for (let d = 0; d < 7; d++) {
    for (let h = 0; h < 24; h++) {
      const v = grid[d]?.[h] ?? 0;
      const alpha = max > 0 ? 0.06 + 0.85 * Math.min(1, v / max) : 0.06;
      cells.push({ row: d, hour: h, x: 24 + h * HEAT_STEP, y: d * HEAT_STEP, alpha: Math.round(alpha * 1000) / 1000 });
    }
  }
  return cells;
}

/** Alphas of the intensity legend's five swatches. */
export const LEGEND_ALPHAS = [0.06, 0.25, 0.45, 0.65, 0.85] as const;

/** Donut size, ring thickness, radius and circumference. */
export const DONUT_SIZE = 130;
export const DONUT_RING = 18;
export const DONUT_RADIUS = DONUT_SIZE / 2 - DONUT_RING / 2;
export const DONUT_CIRCUMFERENCE = 2 * Math.PI * DONUT_RADIUS;

/** One arc of the donut. */
export interface DonutArc {
  color: string;
  dashArray: string;
  dashOffset: number;
}

/** Arcs in list order, each starting where the previous ended. */
export function donutArcs(items: readonly { count: number; color: string }[]): DonutArc[] {
  const total = items.reduce((s, it) => s + Math.max(0, it.count), 0);
  if (total <= 0) return [];
  const C = DONUT_CIRCUMFERENCE;
  let before = 0;
  return items.map((it) => {
    const f = Math.max(0, it.count) / total;
    const arc = { color: it.color, dashArray: `${c1(f * C)} ${c1(C)}`, dashOffset: c1(-before * C) };
    before += f;
    return arc;
  });
}

/** Centre figure of the donut: the total in thousands with one decimal. */
export function donutTotalLabel(total: number): string {
  return `${(total / 1000).toFixed(1)}k`;
}
