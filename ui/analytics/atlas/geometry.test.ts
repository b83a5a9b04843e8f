import { describe, expect, it } from 'vitest';
import {
  BOX,
  atlasCompact,
  atlasDate,
  channelColour,
  dotRadius,
  dotStyle,
  hitTest,
  isDrag,
  placement,
  similarityPercents,
  tooltipAnchor,
  zoomAt,
  type ViewTransform,
} from './geometry';

describe('placement', () => {
  it.each([
    ['a single point sits at the margin corner', [{ x: 5, y: -3 }], [[0.06, 0.06]]],
    ['extremes reach the far margins', [{ x: 0, y: 10 }, { x: 4, y: 20 }], [[0.06, 0.06], [0.94, 0.94]]],
    ['equal x keeps width 1', [{ x: 2, y: 0 }, { x: 2, y: 1 }, { x: 3, y: 0.5 }], [[0.06, 0.06], [0.06, 0.94], [0.94, 0.5]]],
  ])('%s', (_, points, want) => {
    const place = placement(points);
    points.forEach((p, i) => {
      const { nx, ny } = place(p);
      expect(nx).toBeCloseTo(want[i][0], 10);
      expect(ny).toBeCloseTo(want[i][1], 10);
    });
  });
});

describe('channel colours', () => {
  it.each([
    [3, ['hsl(0, 62%, 63%)', 'hsl(120, 62%, 63%)', 'hsl(240, 62%, 63%)']],
    [7, ['hsl(0, 62%, 63%)', 'hsl(51, 62%, 63%)', 'hsl(103, 62%, 63%)', 'hsl(154, 62%, 63%)', 'hsl(206, 62%, 63%)', 'hsl(257, 62%, 63%)', 'hsl(309, 62%, 63%)']],
  ])('%i channels', (n, want) => {
    expect(Array.from({ length: n }, (_, i) => channelColour(i, n))).toEqual(want);
  });
});

describe('dots', () => {
  it.each([
    [undefined, 2.4],
    [0, 2.4],
    [10000, 2.4 + 100 / 22],
    [1000000, 14.4],
  ])('views %s give radius %f', (views, r) => {
    expect(dotRadius(views)).toBeCloseTo(r, 10);
  });

  const p = { x: 0, y: 0, channel: '@a', rawId: 7, views: 0 };
  it.each([
    ['plain', null, null, { r: 2.4, opacity: 0.9, stroke: null, strokeWidth: 0 }],
    ['matched', new Set(['@a|7']), '@b', { r: 3.5, opacity: 0.96, stroke: '#d9f99d', strokeWidth: 0.7 }],
    ['not matched, even in the hovered channel', new Set(['@a|8']), '@a', { r: 2.4, opacity: 0.08, stroke: null, strokeWidth: 0 }],
    ['its channel hovered', null, '@a', { r: 2.4, opacity: 0.98, stroke: 'rgba(255,255,255,0.5)', strokeWidth: 0.5 }],
    ['another channel hovered', null, '@b', { r: 2.4, opacity: 0.07, stroke: null, strokeWidth: 0 }],
  ])('%s', (_, matches, hovered, want) => {
    const got = dotStyle(p, matches, hovered);
    expect({ ...got, r: Math.round(got.r * 1e9) / 1e9 }).toEqual(want);
  });
});

describe('wheel zoom', () => {
  it('keeps the point under the pointer in place', () => {
    const t0: ViewTransform = { s: 1.5, x: 40, y: -20 };
    const [px, py] = [300, 200];
    const before = [(px - t0.x) / t0.s, (py - t0.y) / t0.s];
    const t1 = zoomAt(t0, -100, px, py);
    expect(t1.s).toBeCloseTo(1.5 * Math.exp(0.16), 10);
    expect((px - t1.x) / t1.s).toBeCloseTo(before[0], 9);
    expect((py - t1.y) / t1.s).toBeCloseTo(before[1], 9);
  });

  it.each([
    ['20 steps in stop at 6', -100, 6],
    ['20 steps out stop at 0.5', 100, 0.5],
  ])('%s', (_, delta, want) => {
    let t: ViewTransform = { s: 1, x: 0, y: 0 };
    for (let i = 0; i < 20; i++) t = zoomAt(t, delta, 100, 100);
    expect(t.s).toBe(want);
  });
});

describe('drag threshold', () => {
  it.each([
    [3, 0, false],
    [4, 0, false],
    [3, 3, true],
    [5, 0, true],
    [0, -4.01, true],
  ])('a move of (%f, %f) is a drag: %s', (dx, dy, want) => {
    expect(isDrag(dx, dy)).toBe(want);
  });
});

describe('hit test', () => {
  // Area twice the box wide and as high: dots are ellipses twice as wide as high.
  const [w, h] = [BOX.width * 2, BOX.height];
  const dots = [
    { bx: 100, by: 100, r: 5 },
    { bx: 104, by: 100, r: 5 },
    { bx: 500, by: 300, r: 3 },
  ];
  it.each([
    ['centre of a lone dot', 1000, 300, { s: 1, x: 0, y: 0 }, 2],
    ['inside the stretched ellipse along x', 1005, 300, { s: 1, x: 0, y: 0 }, 2],
    ['outside it along y at the same distance', 1000, 305, { s: 1, x: 0, y: 0 }, -1],
    ['overlap: the dot drawn last', 204, 100, { s: 1, x: 0, y: 0 }, 1],
    ['only the first dot reaches here', 192, 100, { s: 1, x: 0, y: 0 }, 0],
    ['empty space', 600, 500, { s: 1, x: 0, y: 0 }, -1],
    ['zoomed and shifted', 50 + 500 * 4, -30 + 300 * 2, { s: 2, x: 50, y: -30 }, 2],
  ])('%s', (_, px, py, t, want) => {
    expect(hitTest(dots, px, py, w, h, t)).toBe(want);
  });
});

describe('texts and figures', () => {
  it.each([
    [undefined, '0'],
    [999, '999'],
    [1000, '1.0k'],
    [1234, '1.2k'],
    [9999, '10.0k'],
    [10000, '10k'],
    [123456, '123k'],
  ])('compact %s is %s', (n, want) => {
    expect(atlasCompact(n)).toBe(want);
  });

  it('dates are Russian, empty when missing or invalid', () => {
    expect(atlasDate('2026-03-05T12:00:00Z')).toMatch(/^5 мар\.? 2026/);
    expect(atlasDate(Date.UTC(2026, 11, 1, 12))).toMatch(/^1 дек\.? 2026/);
    expect(atlasDate(undefined)).toBe('');
    expect(atlasDate('not a date')).toBe('');
  });

  it.each([
    [[0.42, 0.21], [100, 50]],
    [[0, 0.3], [100, 30]],
    [[undefined, 0.5], [100, 50]],
    [[], []],
  ])('similarity of %j reads %j', (scores, want) => {
    expect(similarityPercents(scores)).toEqual(want);
  });

  it.each([
    [10, 10, 800, { left: 130, top: 60 }],
    [400, 300, 800, { left: 400, top: 300 }],
    [790, 300, 800, { left: 670, top: 300 }],
  ])('tooltip for pointer (%i, %i) in an area %i wide', (px, py, w, want) => {
    expect(tooltipAnchor(px, py, w)).toEqual(want);
  });
});
