// Dots of the atlas on one canvas: laid out once per result, styled per
// frame, drawn as one path per channel and look, in the order the hit test
// walks them.
import { BOX, channelColour, dotStyle, extentOf, placement, type AtlasPoint, type DotStyle, type PlacedDot, type ViewTransform } from './geometry';
import { color } from '../../foundation/theme';

/** A point laid out in the map box, with its place in the result and its channel's colour index. */
export interface LaidDot extends PlacedDot {
  index: number;
  colour: number;
  nx: number;
  ny: number;
}

/** Lays out every point of a result in map-box units. */
export function layDots(points: readonly AtlasPoint[], channels: readonly string[]): LaidDot[] {
  const place = placement(points);
  const colourOf = new Map(channels.map((h, i) => [h, i]));
  return points.map((p, index) => {
    const { nx, ny } = place(p);
    return { index, bx: nx * BOX.width, by: ny * BOX.height, nx, ny, r: 0, colour: colourOf.get(p.channel) ?? -1 };
  });
}

/**
 * `dots` (laid out for the first dots.length of `points`) with the points
 * after them added, when those lie within the extent of the first: then
 * nothing laid out before moves. Null when one lies outside, and every dot
 * has to be laid out again.
 */
export function growDots(dots: readonly LaidDot[], points: readonly AtlasPoint[], channels: readonly string[]): LaidDot[] | null {
  const known = points.slice(0, dots.length);
  if (!known.length || points.length < dots.length) return null;
  const { minX, maxX, minY, maxY } = extentOf(known);
  for (let i = dots.length; i < points.length; i++) {
    const p = points[i];
    if (!(p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY)) return null;
  }
  const place = placement(known);
  const colourOf = new Map(channels.map((h, i) => [h, i]));
  const added = points.slice(dots.length).map((p, j) => {
    const { nx, ny } = place(p);
    return { index: dots.length + j, bx: nx * BOX.width, by: ny * BOX.height, nx, ny, r: 0, colour: colourOf.get(p.channel) ?? -1 };
  });
  return [...dots, ...added];
}

/** One batch of dots drawn with one path: same colour and same look. */
export interface DotGroup {
  colour: number;
  style: DotStyle;
  dots: LaidDot[];
}

/**
 * Dots grouped for drawing: faded ones first, then plain, then emphasised
 * (hovered channel or search match), each group keeping result order.
 * Radii are set on the dots for the hit test.
 */
export function groupDots(dots: readonly LaidDot[], points: readonly AtlasPoint[], matches: ReadonlySet<string> | null, hovered: string | null): DotGroup[] {
  const groups = new Map<string, DotGroup>();
  for (const d of dots) {
    const style = dotStyle(points[d.index], matches, hovered);
    d.r = style.r;
    const key = `${style.opacity}|${d.colour}|${style.stroke ?? ''}`;
    let g = groups.get(key);
    if (!g) {
      g = { colour: d.colour, style, dots: [] };
      groups.set(key, g);
    }
    g.dots.push(d);
  }
  const rank = (g: DotGroup) => (g.style.stroke ? 2 : g.style.opacity < 0.5 ? 0 : 1);
  return [...groups.values()].sort((a, b) => rank(a) - rank(b));
}

/** The dots in the order they are drawn, for the hit test (last drawn wins). */
export function drawOrder(groups: readonly DotGroup[]): LaidDot[] {
  return groups.flatMap((g) => g.dots);
}

/** Draws the groups on a 2-D context of a `width` × `height` px area under the view transform. */
export function drawDots(ctx: CanvasRenderingContext2D, groups: readonly DotGroup[], channelCount: number, width: number, height: number, t: ViewTransform): void {
  const fx = (width / BOX.width) * t.s;
  const fy = (height / BOX.height) * t.s;
  for (const g of groups) {
    ctx.beginPath();
    for (const d of g.dots) {
      const cx = t.x + d.bx * fx;
      const cy = t.y + d.by * fy;
      ctx.moveTo(cx + d.r * fx, cy);
      ctx.ellipse(cx, cy, d.r * fx, d.r * fy, 0, 0, Math.PI * 2);
    }
    ctx.globalAlpha = g.style.opacity;
    ctx.fillStyle = g.colour >= 0 ? channelColour(g.colour, channelCount) : color.accent;
    ctx.fill();
    if (g.style.stroke) {
      ctx.strokeStyle = g.style.stroke;
      ctx.lineWidth = g.style.strokeWidth * Math.sqrt(fx * fy);
      ctx.stroke();
    }
  }
  ctx.globalAlpha = 1;
}

