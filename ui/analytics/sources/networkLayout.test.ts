import { BOX } from '../atlas/geometry';
import { NETWORK_ANSWER } from './fixtures';
import { FIRST_FRAME_TICKS, SETTLING_EDGES, TICKS_PER_FRAME, drawEdges, labelledKeys, layoutNetwork, neighbourhood, networkSimulation, weightFloor } from './networkLayout';
import { readNetwork } from './types';

function denseNetwork(channels: number, edges: number) {
  const nodes = Array.from({ length: channels }, (_, i) => ({ key: `@c${i}`, handle: `@c${i}`, title: null, subs: 1000 * (i + 1), tracked: true }));
  const list = Array.from({ length: edges }, (_, i) => ({ from: `@c${i % channels}`, to: `@c${(i * 7 + 1) % channels}`, forwards: i % 5, mentions: 1, weight: (i % 5) + 1 })).filter((e) => e.from !== e.to);
  return { nodes, edges: list };
}

describe('the network layout', () => {
  it('places every channel inside the map box, the same way each time, larger channels larger', () => {
    const net = readNetwork(NETWORK_ANSWER);
    const a = layoutNetwork(net);
    const b = layoutNetwork(net);
    expect(a.nodes.map((n) => [n.x, n.y])).toEqual(b.nodes.map((n) => [n.x, n.y]));
    for (const n of a.nodes) {
      expect(n.x).toBeGreaterThanOrEqual(0);
      expect(n.x).toBeLessThanOrEqual(BOX.width);
      expect(n.y).toBeGreaterThanOrEqual(0);
      expect(n.y).toBeLessThanOrEqual(BOX.height);
    }
    const r = Object.fromEntries(a.nodes.map((n) => [n.key, n.r]));
    expect(r['@newswire']).toBeGreaterThan(r['@beta']);
    expect(r['@beta']).toBeGreaterThan(r['@alpha']);
    // Edges join the placed nodes and are wider for heavier links.
    const edge = (from: string, to: string) => a.edges.find((e) => e.from === from && e.to === to)!;
    expect(edge('@alpha', '@newswire').source).toBe(a.nodes.find((n) => n.key === '@alpha'));
    expect(edge('@alpha', '@newswire').width).toBeGreaterThan(edge('@alpha', 'id:1003').width);
  });

  it('keeps linked channels nearer than unlinked ones, and no two channels on one spot', () => {
    const { nodes, edges } = layoutNetwork(denseNetwork(100, 2000));
    const at = new Map(nodes.map((n) => [n.key, n]));
    const dist = (p: string, q: string) => Math.hypot(at.get(p)!.x - at.get(q)!.x, at.get(p)!.y - at.get(q)!.y);
    const linked = edges.slice(0, 200).map((e) => dist(e.from, e.to));
    const mean = (xs: number[]) => xs.reduce((s, x) => s + x, 0) / xs.length;
    const all: number[] = [];
    for (let i = 0; i < 100; i += 7) for (let j = i + 1; j < 100; j += 11) all.push(dist(`@c${i}`, `@c${j}`));
    expect(mean(linked)).toBeLessThan(mean(all) * 1.2);
    expect(new Set(nodes.map((n) => `${n.x.toFixed(1)},${n.y.toFixed(1)}`)).size).toBe(100);
  });

  it('settles frame by frame at the layout made in one go, and stays put once at rest', () => {
    const net = readNetwork(NETWORK_ANSWER);
    const sim = networkSimulation(net);
    let layout = sim.advance(FIRST_FRAME_TICKS);
    let frames = 0;
    while (!sim.settled() && frames < 1000) {
      layout = sim.advance(TICKS_PER_FRAME);
      frames++;
    }
    expect(sim.settled()).toBe(true);
    const whole = layoutNetwork(net);
    layout.nodes.forEach((n, i) => {
      expect(n.x).toBeCloseTo(whole.nodes[i].x, 0);
      expect(n.y).toBeCloseTo(whole.nodes[i].y, 0);
    });
    expect(sim.advance(TICKS_PER_FRAME).nodes.map((n) => n.x)).toEqual(layout.nodes.map((n) => n.x));
  });

  it('picks out a channel\'s links in both directions, and nothing without a channel', () => {
    const net = readNetwork(NETWORK_ANSWER);
    const beta = neighbourhood(net.edges, '@beta');
    expect([...beta.nodes].sort()).toEqual(['@alpha', '@beta']);
    expect([...beta.edges].sort()).toEqual([1, 2]);
    expect(neighbourhood(net.edges, null).edges.size).toBe(0);
  });

  it('draws every link as a segment in a few strokes, the pointed channel\'s links last and in their own colour', () => {
    const layout = layoutNetwork(denseNetwork(100, 2000), 1);
    const strokes: Array<{ segments: number; colour: string; alpha: number; width: number }> = [];
    let segments = 0;
    const ctx = {
      globalAlpha: 1,
      strokeStyle: '',
      lineWidth: 1,
      beginPath: () => void (segments = 0),
      moveTo: () => void segments++,
      lineTo: () => undefined,
      stroke() {
        strokes.push({ segments, colour: this.strokeStyle, alpha: this.globalAlpha, width: this.lineWidth });
      },
    };
    const lit = neighbourhood(layout.edges, '@c3').edges;
    drawEdges(ctx as unknown as CanvasRenderingContext2D, layout.edges, { origin: { x: 0, y: 0, k: 2 }, lit, plain: 'grey', picked: 'green' });
    expect(strokes.reduce((n, s) => n + s.segments, 0)).toBe(layout.edges.length);
    expect(strokes.length).toBeLessThan(50);
    const picked = strokes.filter((s) => s.colour === 'green');
    expect(picked.reduce((n, s) => n + s.segments, 0)).toBe(lit.size);
    expect(strokes.slice(-picked.length)).toEqual(picked);
    expect(new Set(picked.map((s) => s.alpha))).toEqual(new Set([0.9]));
    // Widths follow the zoom.
    for (const s of strokes) expect(s.width).toBeGreaterThanOrEqual(0.5);

    // While settling: about the heaviest SETTLING_EDGES plain links, and every picked-out one whatever its weight.
    strokes.length = 0;
    const floor = weightFloor(layout.edges);
    const heavy = layout.edges.filter((e) => e.weight >= floor).length;
    expect(heavy).toBeGreaterThanOrEqual(SETTLING_EDGES);
    expect(heavy).toBeLessThan(layout.edges.length);
    drawEdges(ctx as unknown as CanvasRenderingContext2D, layout.edges, { origin: { x: 0, y: 0, k: 2 }, lit: null, plain: 'grey', picked: 'green', minWeight: floor });
    expect(strokes.reduce((n, s) => n + s.segments, 0)).toBe(heavy);
    strokes.length = 0;
    drawEdges(ctx as unknown as CanvasRenderingContext2D, layout.edges, { origin: { x: 0, y: 0, k: 2 }, lit, plain: 'grey', picked: 'green', minWeight: floor });
    const litHeavyOrNot = layout.edges.filter((e, i) => lit.has(i) || e.weight >= floor).length;
    expect(strokes.reduce((n, s) => n + s.segments, 0)).toBe(litHeavyOrNot);
    expect(weightFloor(layout.edges.slice(0, SETTLING_EDGES))).toBe(0);
  });

  it('names the largest tracked channels only', () => {
    const nodes = denseNetwork(40, 0).nodes.map((n, i) => ({ ...n, tracked: i % 4 !== 0 }));
    const named = labelledKeys(nodes, 5);
    expect([...named]).toEqual(['@c39', '@c38', '@c37', '@c35', '@c34']);
  });

  it('reads only edges between nodes of the answer', () => {
    const net = readNetwork({ ...NETWORK_ANSWER, edges: [...NETWORK_ANSWER.edges, { from: '@alpha', to: '@ghost', forwards: 1, mentions: 0, weight: 1 }, { from: '@beta', to: '@beta', weight: 2 }] });
    expect(net.edges).toHaveLength(4);
  });
});
