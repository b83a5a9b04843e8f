import { render } from '@testing-library/preact';
import { mappedPost, rawPost } from '../testing/posts';
import { AnalyticsColumn } from './AnalyticsColumn';
import type { PostRecord } from '../data/types';
import { bestWindow, computeDashboard, growthSeries, postingHeatmap, reactionBreakdown, utcSlot } from './dashboardData';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const post = (id: number, iso: string | null, views = 0, reactions = 0): PostRecord => mappedPost(rawPost(id, { views, published_at: iso }), NOW, { reactions });

describe('posting-time heat-map', () => {
  it('reads weekday and hour in UTC', () => {
    expect(utcSlot(Date.parse('2026-03-09T09:30:00Z'))).toEqual({ day: 0, hour: 9 });
    expect(utcSlot(Date.parse('2026-03-15T23:59:59Z'))).toEqual({ day: 6, hour: 23 });
    expect(utcSlot(Date.parse('1969-12-28T01:00:00Z'))).toEqual({ day: 6, hour: 1 });
  });

  it('adds views ÷ 1000 capped at 5, nothing for 0 views', () => {
    const grid = postingHeatmap([
      post(1, '2026-03-10T09:00:00Z', 12_000),
      post(2, '2026-03-10T09:10:00Z', 800),
      post(3, '2026-03-10T10:00:00Z', 0),
    ]);
    expect(grid[1][9]).toBeCloseTo(5.8);
    expect(grid[1][10]).toBe(0);
  });

  it.each([
    [[[1, 9, 3], [4, 2, 3]], 'Tue 9:00–11:00'],
    [[[0, 5, 2], [1, 5, 2]], 'Mon 5:00–7:00'],
    [[[6, 23, 1]], 'Sun 23:00–25:00'],
    [[], 'Not enough data'],
  ])('cells %j give the best window %s', (cells, text) => {
    const grid = Array.from({ length: 7 }, () => new Array(24).fill(0));
    for (const [d, h, v] of cells as number[][]) grid[d][h] = v;
    expect(bestWindow(grid)).toBe(text);
  });
});

describe('reaction estimate', () => {
  it('rounds each kind of each post separately', () => {
    expect(reactionBreakdown([post(1, null, 0, 7)]).map((r) => r.count)).toEqual([3, 2, 1, 1, 0, 0]);
    expect(reactionBreakdown([post(1, null, 0, 7), post(2, null, 0, 7)]).map((r) => r.count)).toEqual([6, 4, 2, 2, 0, 0]);
    expect(reactionBreakdown([post(1, null, 0, 0)]).map((r) => r.label)).toEqual(['Like', 'Fire', 'Heart', 'Hmm', 'Clap', 'Mind blown']);
  });
});

describe('subscriber growth', () => {
  it.each([
    ['24h', 7], ['7d', 7], ['30d', 30], ['90d', 90], ['all', 30], ['??', 30],
  ])('range %s gives %i points', (range, n) => {
    expect(growthSeries(5000, range)).toHaveLength(n);
  });
  it('climbs 0.1 % of the count per point to 0.999 of it, around 10,000 when unknown', () => {
    const mid = () => 0.5;
    expect(growthSeries(0, '7d', mid)).toEqual([9930, 9940, 9950, 9960, 9970, 9980, 9990]);
    const jittered = growthSeries(1_000_000, '30d', () => 0);
    expect(jittered[29]).toBe(998_000);
  });
});

describe('dashboard data', () => {
  it('keeps future posts, orders cumulative views by date and top posts by views with stable ties', () => {
    const posts = [
      post(1, '2026-03-09T00:00:00Z', 50, 7),
      post(2, '2026-03-11T00:00:00Z', 100),
      post(3, '2026-03-08T00:00:00Z', 50),
      post(4, '2025-01-01T00:00:00Z', 999),
      post(5, null, 999),
    ];
    const d = computeDashboard({ posts, range: '30d', subs: 2000, now: NOW, random: () => 0.5 });
    expect(d.cumViews).toEqual([50, 100, 200]);
    expect(d.totalCumViews).toBe(200);
    expect(d.topPosts.map((p) => p.rawId)).toEqual([2, 1, 3]);
    expect(d.growth).toHaveLength(30);
    expect(d.subsDelta).toBe(d.growth[29] - d.growth[0]);
    expect(d.reactions.map((r) => r.count)).toEqual([3, 2, 1, 1, 0, 0]);
    expect(d.bestWindow).toBe('Wed 0:00–2:00');
  });

  it('a range without dated posts gives the empty data', () => {
    const d = computeDashboard({ posts: [post(1, null, 10)], range: '7d', subs: 0, now: NOW });
    expect(d).toEqual({
      growth: [], cumViews: [], topPosts: [], reactions: [], bestWindow: 'Not enough data', subsDelta: 0, totalCumViews: 0,
      heatmap: Array.from({ length: 7 }, () => new Array(24).fill(0)),
    });
  });
});

describe('top-post lines of the analytics column', () => {
  const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
  it.each([
    // [text, line shown]
    ['a'.repeat(47) + '😀tail', 'a'.repeat(47) + '😀…'],
    ['😀'.repeat(60), '😀'.repeat(48) + '…'],
    ['short', 'short…'],
  ])('%j is cut by characters', (text, line) => {
    const p = { ...post(1, '2026-03-10T09:00:00Z', 500), text };
    const data = computeDashboard({ posts: [p], range: '30d', subs: 10, now: NOW });
    const { container } = render(<AnalyticsColumn data={data} onOpenTopPosts={() => undefined} />);
    expect(container.textContent).toContain(line);
    expect(loneSurrogate.test(container.textContent ?? '')).toBe(false);
  });
});
