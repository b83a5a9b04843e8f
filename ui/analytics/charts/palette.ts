// The one chart palette and the number forms the drawings share.
import { color, font, series, white } from '../../foundation/theme';

/** Line and bar colour, grid and axis text of every chart. */
export const CHART = {
  line: color.accent,
  grid: white(0.05),
  axis: white(0.55),
  font: font.mono,
} as const;

/** Series colours of the reaction breakdown, one per kind. */
export const REACTION_COLOURS = {
  like: color.info,
  fire: series.orange,
  heart: series.rose,
  hmm: series.violet,
  clap: color.good,
  mindBlown: color.warning,
} as const;

/** A plot coordinate with at most one decimal. */
export function c1(v: number): number {
  return Math.round(v * 10) / 10;
}

/** Grid value of line and bar charts: "1.5k" from 1000 up, else the rounded integer. */
export function lineAxisLabel(v: number): string {
  return v >= 1000 ? `${(v / 1000).toFixed(1)}k` : String(Math.round(v));
}

/** Grid value of area charts: "1.25M", "12k" or the rounded integer. */
export function areaAxisLabel(v: number): string {
  if (v >= 1_000_000) return `${(v / 1_000_000).toFixed(2)}M`;
  if (v >= 1000) return `${(v / 1000).toFixed(0)}k`;
  return String(Math.round(v));
}

/** True for a list of at least two numbers, all finite. */
export function drawable(values: readonly unknown[] | null | undefined): values is number[] {
  return Array.isArray(values) && values.length >= 2 && values.every((v) => typeof v === 'number' && Number.isFinite(v));
}
