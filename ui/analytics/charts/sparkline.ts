// Points of the small sparkline.
import { c1, drawable } from './palette';

/** SVG polyline points for a sparkline of size w × h, or null when it is not drawn. */
export function sparklinePoints(values: readonly number[] | null | undefined, w: number, h: number): string | null {
  if (!drawable(values)) return null;
  let m = Infinity;
  let max = -Infinity;
  for (const v of values) {
    if (v < m) m = v;
    if (v > max) max = v;
  }
  const r = max - m || 1;
  const n = values.length;
  return values.map((v, i) => `${c1((i / (n - 1)) * w)},${c1(h - ((v - m) / r) * (h - 2) - 1)}`).join(' ');
}
