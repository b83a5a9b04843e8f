// The network map's layout: d3-force places the channels (links pull by
// weight, nodes repel and do not overlap), fitted into the map box the view
// pans and zooms like the atlas's. The map shows the first steps at once and
// lets the rest run a few per frame: running 300 steps of 100 channels and
// 2,000 links first would hold the first frame for a third of a second.
import { forceCollide, forceLink, forceManyBody, forceSimulation, forceX, forceY, type SimulationLinkDatum, type SimulationNodeDatum } from 'd3-force';
import { BOX, MARGIN } from '../atlas/geometry';
import type { NetEdge, NetNode, NetworkAnswer } from './types';

/** A node placed in the map box, with its radius in box units. */
export interface PlacedNode extends NetNode {
  x: number;
  y: number;
  r: number;
}

/** An edge between two placed nodes, with its stroke width in box units. */
export interface PlacedEdge extends NetEdge {
  source: PlacedNode;
  target: PlacedNode;
  width: number;
}

export interface NetworkLayout {
  nodes: PlacedNode[];
  edges: PlacedEdge[];
}

/** Steps to rest: d3's default cooling reaches its minimum by then. */
export const LAYOUT_TICKS = 300;

/** Node radius in box units: by subscribers, the largest channel of the map the largest node. */
export function nodeRadius(subs: number | null, maxSubs: number): number {
  if (!subs || subs <= 0 || maxSubs <= 0) return 5;
  return 5 + 17 * Math.sqrt(subs / maxSubs);
}

/** Edge width in box units: by forwards + mentions, against the heaviest edge of the map. */
export function edgeWidth(weight: number, maxWeight: number): number {
  if (maxWeight <= 0) return 0.8;
  return 0.8 + 4.2 * Math.sqrt(Math.max(0, weight) / maxWeight);
}

type SimNode = SimulationNodeDatum & { key: string; r: number };
type SimLink = SimulationLinkDatum<SimNode> & { weight: number };

/** A running layout: each step advances d3's simulation and places the nodes again. */
export interface NetworkSimulation {
  /** Runs `ticks` more steps and returns the nodes and edges placed in the map box. */
  advance(ticks: number): NetworkLayout;
  /** Whether the simulation has cooled down to rest. */
  settled(): boolean;
}

/**
 * Steps run before the first frame; the rest run a few per frame while the
 * map is shown. The first frame shows the simulation's starting arrangement:
 * twelve steps there took a sixth of that frame for 100 channels and 2,000
 * links (bench/ui/network-map.bench.mjs).
 */
export const FIRST_FRAME_TICKS = 0;
export const TICKS_PER_FRAME = 8;

/** Starts d3-force on the network; same input, same layout. */
export function networkSimulation(network: Pick<NetworkAnswer, 'nodes' | 'edges'>): NetworkSimulation {
  const maxSubs = Math.max(0, ...network.nodes.map((n) => n.subs ?? 0));
  const maxWeight = Math.max(0, ...network.edges.map((e) => e.weight));
  const sim: SimNode[] = network.nodes.map((n) => ({ key: n.key, r: nodeRadius(n.subs, maxSubs) }));
  const links: SimLink[] = network.edges.map((e) => ({ source: e.from, target: e.to, weight: e.weight }));
  const widths = network.edges.map((e) => edgeWidth(e.weight, maxWeight));

  const simulation = forceSimulation<SimNode>(sim)
    .force(
      'link',
      forceLink<SimNode, SimLink>(links)
        .id((d) => d.key)
        .distance((l) => 40 + (l.source as SimNode).r + (l.target as SimNode).r)
        .strength((l) => 0.15 + 0.6 * (maxWeight > 0 ? Math.sqrt(l.weight / maxWeight) : 0)),
    )
    .force('charge', forceManyBody<SimNode>().strength(-90).distanceMax(400))
    .force('collide', forceCollide<SimNode>((d) => d.r + 3))
    // A weak pull to the middle keeps channels with no edges from drifting off.
    .force('x', forceX<SimNode>(0).strength(0.04))
    .force('y', forceY<SimNode>(0).strength(0.04))
    .stop();

  const place = (): NetworkLayout => {
    const fit = fitToBox(sim);
    const placed = new Map<string, PlacedNode>();
    const nodes = network.nodes.map((n, i) => {
      const p = fit(sim[i]);
      const node: PlacedNode = { ...n, x: p.x, y: p.y, r: sim[i].r };
      placed.set(n.key, node);
      return node;
    });
    // Written out rather than spread: `{ ...e }` for 2,000 links took most of
    // the map's first frame (bench/ui/network-map.bench.mjs).
    const edges = network.edges.map(
      (e, i): PlacedEdge => ({ from: e.from, to: e.to, forwards: e.forwards, mentions: e.mentions, weight: e.weight, source: placed.get(e.from)!, target: placed.get(e.to)!, width: widths[i] }),
    );
    return { nodes, edges };
  };
  const settled = () => simulation.alpha() < simulation.alphaMin();
  return {
    advance(ticks) {
      if (!settled()) simulation.tick(ticks);
      return place();
    },
    settled,
  };
}

/** The network laid out to rest (or for `ticks` steps) in the map box. */
export function layoutNetwork(network: Pick<NetworkAnswer, 'nodes' | 'edges'>, ticks = LAYOUT_TICKS): NetworkLayout {
  return networkSimulation(network).advance(ticks);
}

// Scales the simulation's coordinates uniformly into the box, centred.
function fitToBox(nodes: SimNode[]): (n: SimNode) => { x: number; y: number } {
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  for (const n of nodes) {
    minX = Math.min(minX, (n.x ?? 0) - n.r);
    maxX = Math.max(maxX, (n.x ?? 0) + n.r);
    minY = Math.min(minY, (n.y ?? 0) - n.r);
    maxY = Math.max(maxY, (n.y ?? 0) + n.r);
  }
  const w = BOX.width * (1 - 2 * MARGIN);
  const h = BOX.height * (1 - 2 * MARGIN);
  // A small network is spread out to use the map, up to a point: a handful of
  // channels is not blown up to fill the window.
  const scale = Math.min(2.5, w / (maxX - minX || 1), h / (maxY - minY || 1));
  const cx = (minX + maxX) / 2;
  const cy = (minY + maxY) / 2;
  return (n) => ({ x: BOX.width / 2 + ((n.x ?? 0) - cx) * scale, y: BOX.height / 2 + ((n.y ?? 0) - cy) * scale });
}

/** The keys of `key`'s edges' other ends, and the indices of those edges. */
export function neighbourhood(edges: readonly NetEdge[], key: string | null): { nodes: Set<string>; edges: Set<number> } {
  const nodes = new Set<string>();
  const ids = new Set<number>();
  if (key === null) return { nodes, edges: ids };
  nodes.add(key);
  edges.forEach((e, i) => {
    if (e.from === key || e.to === key) {
      ids.add(i);
      nodes.add(e.from === key ? e.to : e.from);
    }
  });
  return { nodes, edges: ids };
}

/** A map-box point on screen for a map area of `width` × `height` px and the view transform. */
export function toScreen(x: number, y: number, width: number, height: number, view: { s: number; x: number; y: number }) {
  const k = Math.min(width / BOX.width, height / BOX.height);
  const ox = (width - BOX.width * k) / 2;
  const oy = (height - BOX.height * k) / 2;
  return { x: view.x + (ox + x * k) * view.s, y: view.y + (oy + y * k) * view.s, k: k * view.s };
}

/** Tracked channels named on the map: the largest ones, so a map of a hundred is not a carpet of names. */
export const LABELLED = 30;

/** The keys of the tracked channels the map names, the largest by subscribers first, at most `max`. */
export function labelledKeys(nodes: readonly NetNode[], max = LABELLED): Set<string> {
  return new Set(
    nodes
      .filter((n) => n.tracked)
      .sort((a, b) => (b.subs ?? 0) - (a.subs ?? 0))
      .slice(0, max)
      .map((n) => n.key),
  );
}

/** What the edges are drawn with: the map area's transform from box units to px. */
export interface EdgePaint {
  origin: { x: number; y: number; k: number };
  /** Indices of the pointed channel's edges; null while no channel is pointed at. */
  lit: ReadonlySet<number> | null;
  /** Stroke colours of plain and picked-out edges. */
  plain: string;
  picked: string;
  /** Plain edges lighter than this are left out (0: every edge). */
  minWeight?: number;
}

/**
 * How many links are drawn while the layout settles: the heaviest ones. A
 * software-drawn canvas takes ~30 ms for 2,000 antialiased links, which held
 * the map's first frame at the atlas's 10,000 dots (bench/ui/network-map.bench.mjs)
 * and every settling frame after it. Every link is drawn once the layout
 * rests, and while a channel is pointed at.
 */
export const SETTLING_EDGES = 300;

/** The weight of the `count`-th heaviest edge: drawing edges at least this heavy draws about `count` of them. */
export function weightFloor(edges: readonly NetEdge[], count = SETTLING_EDGES): number {
  if (edges.length <= count) return 0;
  const weights = edges.map((e) => e.weight).sort((a, b) => b - a);
  return weights[count - 1];
}

/**
 * Draws the edges on a 2-D context: one path per look (picked out or not, and
 * width to a quarter of a box unit), so 2,000 links are a few dozen strokes.
 * As SVG lines they held the map's first frame several times as long as the
 * atlas takes for its 10,000 dots (bench/ui/network-map.bench.mjs).
 */
export function drawEdges(ctx: CanvasRenderingContext2D, edges: readonly PlacedEdge[], paint: EdgePaint): void {
  const { origin, lit } = paint;
  const groups = new Map<string, { on: boolean; width: number; edges: PlacedEdge[] }>();
  const minWeight = paint.minWeight ?? 0;
  edges.forEach((e, i) => {
    const on = lit !== null && lit.has(i);
    if (!on && e.weight < minWeight) return;
    const width = Math.max(0.25, Math.round(e.width * 4) / 4);
    const key = `${on ? 1 : 0}|${width}`;
    let g = groups.get(key);
    if (!g) groups.set(key, (g = { on, width, edges: [] }));
    g.edges.push(e);
  });
  // Picked-out edges last, over the others.
  for (const g of [...groups.values()].sort((a, b) => Number(a.on) - Number(b.on))) {
    ctx.beginPath();
    for (const e of g.edges) {
      ctx.moveTo(origin.x + e.source.x * origin.k, origin.y + e.source.y * origin.k);
      ctx.lineTo(origin.x + e.target.x * origin.k, origin.y + e.target.y * origin.k);
    }
    ctx.globalAlpha = lit === null ? 0.28 : g.on ? 0.9 : 0.06;
    ctx.strokeStyle = g.on ? paint.picked : paint.plain;
    ctx.lineWidth = g.width * origin.k;
    ctx.stroke();
  }
  ctx.globalAlpha = 1;
}

