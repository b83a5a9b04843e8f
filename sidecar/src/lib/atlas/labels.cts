// Where a map's topic labels go: each at its cluster's densest point, then
// moved apart where their boxes would overlap on the page, or meet what the
// page draws over the map (channel markers, the channel legend, the search
// box). The page centres a label on its point, in its label font, on a map
// area that the points fill but for a margin; the boxes are estimated here for
// the smallest such area (the window's minimum size less the overlay's
// header), at the map's first scale. A larger area only spreads the points
// while the page's boxes keep their size, so what is clear here stays clear.

/** The label font of the map's page, in px (`LABEL_FONT_PX` of ui/analytics/atlas/geometry.ts). */
export const LABEL_FONT_PX = 12.5;
/** The page's margin around the points, as a share of the map area on each side. */
export const MAP_MARGIN = 0.06;
/** The smallest map area: a 1024 × 700 window less the 52 px header. */
export const MIN_MAP_AREA: Readonly<MapArea> = { width: 1024, height: 648 };
/** Average advance of a character of the label font (semi-bold), as a share of its size: wide for Cyrillic. */
const CHAR_WIDTH = 0.62;
/** The height of a label's line, as a share of the font size. */
const LINE_HEIGHT = 1.3;
/** Room kept between two labels, in px: their shadows blur past the letters. */
const GAP_PX = 6;
/** Cells per side of the grid that densities are counted on. */
const GRID = 24;

// What the page draws over the map (ui/analytics/atlas/: MapMarks.tsx,
// ChannelLegend.tsx, AtlasSearch.tsx), in px.
/** A channel marker: a 16 px "✕" over the handle in 9.5 px monospace, centred on its point. */
const MARKER = { glyph: 16, line: 12, char: 0.62 * 9.5 };
/** The channel legend, 14 px from the top right corner: padding, the title, then a row per channel, at most 60 % of the area high. */
const LEGEND = { inset: 14, pad: 12, swatch: 17, char: 0.6 * 11, title: 38, row: 19.5, maxShare: 0.6 };
/** The search box and its suggestions, centred at the bottom: at most 640 px (88 % of the area) wide. */
const COMPOSER = { width: 640, share: 0.88, height: 122 };

/** A map area on the page, in px. */
export interface MapArea {
  width: number;
  height: number;
}

/** The extent of a map's points, as the page measures it to fit them. */
export interface Extent {
  minX: number;
  minY: number;
  /** Width and height of the points' bounding box (1 where it is flat, as the page takes it). */
  wx: number;
  wy: number;
}

/** A point of the map in its own coordinates. */
export interface XY {
  x: number;
  y: number;
}

/** A rectangle on the page, in px: its centre and half sizes. */
export interface Box {
  cx: number;
  cy: number;
  hw: number;
  hh: number;
}

/** The extent of `points` as the page takes it. */
export function extentOf(points: readonly XY[]): Extent {
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  for (const p of points) {
    minX = Math.min(minX, p.x);
    maxX = Math.max(maxX, p.x);
    minY = Math.min(minY, p.y);
    maxY = Math.max(maxY, p.y);
  }
  if (!points.length) return { minX: 0, minY: 0, wx: 1, wy: 1 };
  return { minX, minY, wx: maxX - minX || 1, wy: maxY - minY || 1 };
}

/** The page position (px) of map point `p`. */
function toPage(p: XY, e: Extent, area: MapArea): { px: number; py: number } {
  const span = 1 - 2 * MAP_MARGIN;
  return { px: (MAP_MARGIN + ((p.x - e.minX) / e.wx) * span) * area.width, py: (MAP_MARGIN + ((p.y - e.minY) / e.wy) * span) * area.height };
}

/** The map point at page position (px, py). */
function fromPage(px: number, py: number, e: Extent, area: MapArea): XY {
  const span = 1 - 2 * MAP_MARGIN;
  return { x: e.minX + ((px / area.width - MAP_MARGIN) / span) * e.wx, y: e.minY + ((py / area.height - MAP_MARGIN) / span) * e.wy };
}

/** The estimated box (px) of label `name` centred on map point `at`: text length × the label font. */
export function labelBox(name: string, at: XY, e: Extent, area: MapArea = MIN_MAP_AREA): Box {
  const { px, py } = toPage(at, e, area);
  return { cx: px, cy: py, hw: ([...name].length * CHAR_WIDTH * LABEL_FONT_PX) / 2, hh: (LINE_HEIGHT * LABEL_FONT_PX) / 2 };
}

/** Whether two boxes overlap, with `gap` px kept between them. */
export function overlaps(a: Box, b: Box, gap = 0): boolean {
  return Math.abs(a.cx - b.cx) < a.hw + b.hw + gap && Math.abs(a.cy - b.cy) < a.hh + b.hh + gap;
}

/** A box from its edges (px). */
function edges(left: number, top: number, right: number, bottom: number): Box {
  return { cx: (left + right) / 2, cy: (top + bottom) / 2, hw: (right - left) / 2, hh: (bottom - top) / 2 };
}

/**
 * What the page draws over the map at its first scale, as boxes (px) that
 * labels keep clear of: a marker at each channel's centroid, the legend of
 * the channels and the search box.
 */
export function pageOverlays(centroids: readonly (XY & { channel: string })[], e: Extent, area: MapArea = MIN_MAP_AREA): Box[] {
  const markers = centroids.map((c) => {
    const { px, py } = toPage(c, e, area);
    return { cx: px, cy: py, hw: Math.max(MARKER.glyph, [...c.channel].length * MARKER.char) / 2, hh: (MARKER.glyph + MARKER.line) / 2 };
  });
  const longest = Math.max(0, ...centroids.map((c) => [...c.channel].length));
  const legendWidth = 2 * LEGEND.pad + LEGEND.swatch + longest * LEGEND.char;
  const legendHeight = Math.min(LEGEND.title + LEGEND.row * centroids.length, LEGEND.maxShare * area.height);
  const composerWidth = Math.min(COMPOSER.width, COMPOSER.share * area.width);
  return [
    ...markers,
    edges(area.width - LEGEND.inset - legendWidth, LEGEND.inset, area.width - LEGEND.inset, LEGEND.inset + legendHeight),
    edges((area.width - composerWidth) / 2, area.height - COMPOSER.height, (area.width + composerWidth) / 2, area.height),
  ];
}

/**
 * The densest point of one cluster: its points counted on a grid over the
 * map, each cell scored with its neighbours, and the cluster's point nearest
 * to the mean of the best cell's neighbourhood.
 */
export function densestPoint(points: readonly XY[], e: Extent): XY {
  const cell = (v: number, min: number, w: number): number => Math.min(GRID - 1, Math.max(0, Math.floor(((v - min) / w) * GRID)));
  const counts = new Int32Array(GRID * GRID);
  const cells = points.map((p) => {
    const c = cell(p.y, e.minY, e.wy) * GRID + cell(p.x, e.minX, e.wx);
    counts[c]++;
    return c;
  });
  let best = -1;
  let bestScore = -1;
  for (let c = 0; c < GRID * GRID; c++) {
    if (!counts[c]) continue;
    const [r, q] = [Math.floor(c / GRID), c % GRID];
    let score = 0;
    for (let dr = -1; dr <= 1; dr++) for (let dq = -1; dq <= 1; dq++) {
      const [rr, qq] = [r + dr, q + dq];
      if (rr >= 0 && rr < GRID && qq >= 0 && qq < GRID) score += counts[rr * GRID + qq] * (dr || dq ? 1 : 2);
    }
    if (score > bestScore) [best, bestScore] = [c, score];
  }
  const near = (c: number): boolean => Math.abs(Math.floor(c / GRID) - Math.floor(best / GRID)) <= 1 && Math.abs((c % GRID) - (best % GRID)) <= 1;
  let sx = 0;
  let sy = 0;
  let n = 0;
  points.forEach((p, i) => {
    if (!near(cells[i])) return;
    sx += p.x;
    sy += p.y;
    n++;
  });
  const mean = { x: sx / n, y: sy / n };
  let nearest = points[0];
  let bestD = Infinity;
  for (const p of points) {
    const d = (p.x - mean.x) ** 2 + (p.y - mean.y) ** 2;
    if (d < bestD) [nearest, bestD] = [p, d];
  }
  return { x: nearest.x, y: nearest.y };
}

/** Offsets (px) within ±rx, ±ry in steps, nearest first; rows apart before columns. */
function offsets(rx: number, ry: number, stepX: number, stepY: number): { dx: number; dy: number }[] {
  const out: { dx: number; dy: number; d: number }[] = [];
  for (let dx = -Math.floor(rx / stepX) * stepX; dx <= rx; dx += stepX) {
    for (let dy = -Math.floor(ry / stepY) * stepY; dy <= ry; dy += stepY) {
      // Moving up or down reads as "the same place" longer than moving sideways.
      out.push({ dx, dy, d: (dx * 0.6) ** 2 + dy ** 2 });
    }
  }
  return out.sort((a, b) => a.d - b.d || a.dy - b.dy || a.dx - b.dx);
}

const tryOrders = new Map<string, { dx: number; dy: number }[]>();

/** Where a crowded label looks for room: close around its point finely, then over the whole area. */
function tryOrder(area: MapArea): { dx: number; dy: number }[] {
  const key = `${area.width}x${area.height}`;
  let order = tryOrders.get(key);
  if (!order) {
    order = [...offsets(200, 120, 4, 2), ...offsets(area.width, area.height, 12, 8)];
    tryOrders.set(key, order);
  }
  return order;
}

/**
 * Places labels at their points, in the given order (earlier ones keep their
 * place), each moved to the nearest position where its box keeps clear of the
 * boxes already placed and of `overlays` (px), and stays inside the map area.
 * Returns the map points to centre them on.
 */
export function placeLabels(labels: readonly { name: string; at: XY }[], e: Extent, overlays: readonly Box[] = [], area: MapArea = MIN_MAP_AREA): XY[] {
  const placed: Box[] = [...overlays];
  return labels.map(({ name, at }) => {
    const home = labelBox(name, at, e, area);
    const inside = (b: Box): boolean => b.cx - b.hw >= 0 && b.cx + b.hw <= area.width && b.cy - b.hh >= 0 && b.cy + b.hh <= area.height;
    const free = (b: Box): boolean => placed.every((p) => !overlaps(b, p, GAP_PX));
    // A label wider than the area can only be kept from spilling out on one side.
    const fits = home.hw * 2 <= area.width;
    const clamp = (b: Box): Box => ({
      ...b,
      cx: fits ? Math.min(area.width - b.hw, Math.max(b.hw, b.cx)) : b.hw,
      cy: Math.min(area.height - b.hh, Math.max(b.hh, b.cy)),
    });
    let box = clamp(home);
    if (box.cx === home.cx && box.cy === home.cy && free(box)) {
      placed.push(box);
      return { x: at.x, y: at.y };
    }
    if (!free(box)) {
      for (const { dx, dy } of tryOrder(area)) {
        const b = { ...home, cx: home.cx + dx, cy: home.cy + dy };
        if ((inside(b) || !fits) && free(clamp(b))) {
          box = clamp(b);
          break;
        }
      }
    }
    placed.push(box);
    return fromPage(box.cx, box.cy, e, area);
  });
}
