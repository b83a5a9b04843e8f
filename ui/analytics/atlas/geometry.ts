// The atlas map's arithmetic: where a point sits, its colour and radius, the
// view transform under wheel and drag, and which dot is under the pointer.
import { color, white } from '../../foundation/theme';

/** The map box every point is laid out in, stretched to the map area. */
export const BOX = { width: 1000, height: 680 };
export const MARGIN = 0.06;
export const MIN_SCALE = 0.5;
export const MAX_SCALE = 6;
export const WHEEL_RATE = 0.0016;
export const DRAG_THRESHOLD = 4;
/** Font size (px) of the topic labels: the engine keeps their boxes apart at this size (sidecar/src/lib/atlas/labels.cts). */
export const LABEL_FONT_PX = 12.5;

/** A point as `content_atlas` answers it. */
export interface AtlasPoint {
  x: number;
  y: number;
  channel: string;
  rawId: number;
  views?: number;
  text?: string;
  topic?: string;
  date?: string;
  ts?: number;
}

/** Pan and zoom of the map layer: translate by (x, y) px, then scale by s. */
export interface ViewTransform {
  s: number;
  x: number;
  y: number;
}

export const IDENTITY: ViewTransform = { s: 1, x: 0, y: 0 };

/** A function mapping raw coordinates into the unit square with the margin kept free. */
export function placement(points: readonly { x: number; y: number }[]): (p: { x: number; y: number }) => { nx: number; ny: number } {
  const { minX, maxX, minY, maxY } = extentOf(points);
  const wx = maxX - minX || 1;
  const wy = maxY - minY || 1;
  const span = 1 - 2 * MARGIN;
  return (p) => ({ nx: MARGIN + ((p.x - minX) / wx) * span, ny: MARGIN + ((p.y - minY) / wy) * span });
}

/** The smallest and largest x and y of the points (infinite when there are none). */
export function extentOf(points: readonly { x: number; y: number }[]): { minX: number; maxX: number; minY: number; maxY: number } {
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  for (const p of points) {
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
  }
  return { minX, maxX, minY, maxY };
}

export { channelColour } from '../../foundation/theme';

/** A dot's radius in map-box units for its views. */
export function dotRadius(views: number | undefined): number {
  return 2.4 + Math.min(12, Math.sqrt(Math.max(0, views || 0)) / 22);
}

export function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

/** The transform after one wheel step of `deltaY` with the pointer at (px, py) of the map area. */
export function zoomAt(t: ViewTransform, deltaY: number, px: number, py: number): ViewTransform {
  const s = clamp(t.s * Math.exp(-WHEEL_RATE * deltaY), MIN_SCALE, MAX_SCALE);
  return { s, x: px - ((px - t.x) * s) / t.s, y: py - ((py - t.y) * s) / t.s };
}

/** Whether a pointer movement of (dx, dy) px counts as a drag. */
export function isDrag(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) > DRAG_THRESHOLD;
}

/** How a dot is drawn: radius (box units), fill opacity, outline colour and width (box units). */
export interface DotStyle {
  r: number;
  opacity: number;
  stroke: string | null;
  strokeWidth: number;
}

/**
 * A dot's look. Highlighted search matches win over a hovered channel;
 * `matches` is null unless search results are shown.
 */
export function dotStyle(point: AtlasPoint, matches: ReadonlySet<string> | null, hoveredChannel: string | null): DotStyle {
  const r = dotRadius(point.views);
  if (matches) {
    return matches.has(postKey(point.channel, point.rawId))
      ? { r: r + 1.1, opacity: 0.96, stroke: color.highlight, strokeWidth: 0.7 }
      : { r, opacity: 0.08, stroke: null, strokeWidth: 0 };
  }
  if (hoveredChannel) {
    return point.channel === hoveredChannel
      ? { r, opacity: 0.98, stroke: white(0.5), strokeWidth: 0.5 }
      : { r, opacity: 0.07, stroke: null, strokeWidth: 0 };
  }
  return { r, opacity: 0.9, stroke: null, strokeWidth: 0 };
}

/** The cache key of a post: handle and message id joined by "|". */
export function postKey(handle: string, rawId: number | string): string {
  return `${handle}|${rawId}`;
}

/** A laid-out dot: its centre in map-box units and its radius. */
export interface PlacedDot {
  bx: number;
  by: number;
  r: number;
}

/**
 * The dot under the pointer at (px, py) of a map area of `width` × `height`
 * px: the box is stretched to the area and the view transform applied, so a
 * dot is an ellipse on screen. Among overlapping dots the one drawn last wins.
 */
export function hitTest(dots: readonly PlacedDot[], px: number, py: number, width: number, height: number, t: ViewTransform): number {
  const fx = (width / BOX.width) * t.s;
  const fy = (height / BOX.height) * t.s;
  if (!(fx > 0 && fy > 0)) return -1;
  // Back to box units, where dots are circles again after the stretch is undone per axis.
  const bx = (px - t.x) / fx;
  const by = (py - t.y) / fy;
  for (let i = dots.length - 1; i >= 0; i--) {
    const d = dots[i];
    const dx = (bx - d.bx) / d.r;
    const dy = (by - d.by) / d.r;
    if (dx * dx + dy * dy <= 1) return i;
  }
  return -1;
}

/** The compact number form of the atlas: 1.2k, 12k, 999; 0 when absent. */
export function atlasCompact(n: number | null | undefined): string {
  const v = typeof n === 'number' && Number.isFinite(n) ? n : 0;
  if (v >= 10000) return `${(v / 1000).toFixed(0)}k`;
  if (v >= 1000) return `${(v / 1000).toFixed(1)}k`;
  return String(v);
}

const DATE = new Intl.DateTimeFormat('ru-RU', { day: 'numeric', month: 'short', year: 'numeric' });

/** A date of the atlas ("ru-RU", day, short month, year); empty when missing or invalid. */
export function atlasDate(value: string | number | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? '' : DATE.format(d);
}

/**
 * Similarity percents of ranked channels against the first; a first score of
 * 0 or none counts as 1 (for itself too, so the first always reads 100).
 */
export function similarityPercents(scores: readonly (number | null | undefined)[]): number[] {
  const first = scores[0] || 1;
  return scores.map((s, i) => (i === 0 ? 100 : Math.round((100 * (s || 0)) / first)));
}

/** Where the dot tooltip sits: its centre x and its top y before its own lift. */
export function tooltipAnchor(px: number, py: number, areaWidth: number): { left: number; top: number } {
  return { left: clamp(px, 130, Math.max(130, areaWidth - 130)), top: Math.max(60, py) };
}
