// Coordinates of the line and area charts.
import { areaAxisLabel, c1, drawable, lineAxisLabel } from './palette';

/** Space around the plot. */
export interface Margins {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** One horizontal grid line with its value label. */
export interface GridLine {
  y: number;
  label: string;
}

/** Everything a line or area drawing places. */
export interface LineGeometry {
  points: { x: number; y: number }[];
  /** "M x y L x y …" through the points. */
  path: string;
  /** The line closed down to the plot's bottom edge (area charts). */
  areaPath: string;
  grid: GridLine[];
  plot: { left: number; top: number; right: number; bottom: number };
}

export const LINE_MARGINS: Margins = { top: 12, right: 14, bottom: 22, left: 44 };
export const AREA_MARGINS: Margins = { top: 12, right: 14, bottom: 22, left: 52 };

function geometry(values: readonly number[] | null | undefined, width: number, height: number, m: Margins, label: (v: number) => string): LineGeometry | null {
  if (!drawable(values)) return null;
  const pw = width - m.left - m.right;
  const ph = height - m.top - m.bottom;
  const min = Math.min(...values);
  const r = Math.max(...values) - min || 1;
  const n = values.length;
  const y = (v: number) => c1(m.top + ph - ((v - min) / r) * ph);
  const points = values.map((v, i) => ({ x: c1(m.left + (i / (n - 1)) * pw), y: y(v) }));
  const path = points.map((p, i) => `${i ? 'L' : 'M'}${p.x} ${p.y}`).join(' ');
  const bottom = c1(m.top + ph);
  const areaPath = `${path} L${points[n - 1].x} ${bottom} L${points[0].x} ${bottom} Z`;
  const grid = [0, 1, 2, 3, 4].map((k) => {
    const v = min + (r * k) / 4;
    return { y: y(v), label: label(v) };
  });
  return { points, path, areaPath, grid, plot: { left: m.left, top: m.top, right: c1(m.left + pw), bottom } };
}

/** Line chart geometry, or null when fewer than two finite values are given. */
export function lineGeometry(values: readonly number[] | null | undefined, width = 480, height = 140): LineGeometry | null {
  return geometry(values, width, height, LINE_MARGINS, lineAxisLabel);
}

/** Area chart geometry, or null when fewer than two finite values are given. */
export function areaGeometry(values: readonly number[] | null | undefined, width = 480, height = 140): LineGeometry | null {
  return geometry(values, width, height, AREA_MARGINS, areaAxisLabel);
}
