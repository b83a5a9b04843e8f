import { mappedPost, rawPost } from '../testing/posts';
import type { PostRecord } from '../data/types';
import { computeKpis, deltaColor } from './kpis';
import { bucketSeries, postsHistogram } from './series';
import { absoluteChange, rangeWindows, relativeChange } from './windows';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const DAY = 86_400_000;
const post = (id: number, ageDays: number | null, views = 100, extra: Partial<PostRecord> = {}): PostRecord =>
  mappedPost(rawPost(id, { views, published_at: ageDays === null ? null : new Date(NOW - ageDays * DAY).toISOString() }), NOW, extra);
const fmt = (n: number) => `#${n}`;

describe('range windows', () => {
  const posts = [post(1, -1.5), post(2, -0.5), post(3, 0), post(4, 7), post(5, 7.01), post(6, 14), post(7, 14.01), post(8, null), post(9, 45)];
  it.each([
    ['7d', [2, 3, 4], [5, 6]],
    ['all', [1, 2, 3, 4, 5, 6, 7, 9], []],
    ['bogus', [2, 3, 4, 5, 6, 7], [9]],
  ])('%s splits into current %j and previous %j', (range, cur, prev) => {
    const w = rangeWindows(posts, range, NOW);
    expect(w.current.map((p) => p.rawId)).toEqual(cur);
    expect(w.previous.map((p) => p.rawId)).toEqual(prev);
  });
});

describe('changes', () => {
  it.each([
    [5, 0, false, '—'],
    [0, 0, false, '+0%'],
    [112.5, 100, false, '+12.5%'],
    [96.96, 100, false, '-3.0%'],
    [100, 100, false, '+0.0%'],
    [5, 1, true, '—'],
  ])('relative %d against %d (all: %s) reads %s', (cur, prev, all, text) => {
    expect(relativeChange(cur, prev, all)).toBe(text);
  });
  it.each([[4, 0, '+4'], [3, 3, '+0'], [1, 3, '-2']])('absolute %d against %d reads %s', (cur, prev, text) => {
    expect(absoluteChange(cur, prev, false)).toBe(text);
  });
  it.each([['—', 'rgba(255,255,255,0.4)'], ['-3.0%', '#ff7a8a'], ['\u22122', '#ff7a8a'], ['+0.0%', '#34d399']])('%s is coloured %s', (d, c) => {
    expect(deltaColor(d)).toBe(c);
  });
});

describe('sparkline buckets', () => {
  it('keeps 12 or fewer values and averages floor-bounded buckets of longer series', () => {
    expect(bucketSeries([1, 2, 3])).toEqual([1, 2, 3]);
    const thirty = Array.from({ length: 30 }, (_, i) => i);
    const b = bucketSeries(thirty);
    expect(b).toHaveLength(12);
    expect(b.slice(0, 3)).toEqual([0.5, 3, 5.5]);
    expect(b[11]).toBe(28);
  });
});

describe('posts histogram', () => {
  it('puts the newest period last and clamps future and oldest posts', () => {
    const h = postsHistogram([post(1, 0), post(2, -0.5), post(3, 29.9), post(4, 2.4), post(5, 2.6)], '30d', NOW);
    expect(h).toEqual([1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3]);
    expect(postsHistogram([], '30d', NOW)).toEqual([]);
  });
  it('spans from the oldest post to now for all', () => {
    expect(postsHistogram([post(1, 12), post(2, 0)], 'all', NOW)).toEqual([1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]);
  });
});

describe('key figures', () => {
  const channel = { subs: 1000, delta: '+0' };

  it('computes values and deltas against the previous window', () => {
    const posts = [
      post(1, 1, 200, { reactions: 10, forwards: 4 }),
      post(2, 2, 400, { reactions: 30, forwards: 2 }),
      post(3, 8, 100, { reactions: 10, forwards: 1 }),
    ];
    const kpis = computeKpis({ posts, range: '7d', subs: 2000, channel, now: NOW, formatCount: fmt });
    expect(kpis.map((k) => [k.labelKey, k.value, k.delta])).toEqual([
      ['kpi.subscribers', '#2000', '+0'],
      ['kpi.avgPostViews', '#300', '+200.0%'],
      ['kpi.engagementRate', '15.00%', '+200.0%'],
      ['kpi.shareRate', '1.00%', '+0.0%'],
      ['kpi.reactionsPerPost', '#20', '+100.0%'],
      ['kpi.postsRanged', '2', '+1'],
    ]);
    expect(kpis[5].labelParams).toEqual({ range: '7d' });
    expect(kpis[1].spark).toEqual([400, 200]);
    expect(kpis[2].spark).toEqual([20, 10]);
    expect(kpis[3].spark).toEqual([0.5, 2]);
  });

  it('with no posts in range draws sparklines from the held posts; unknown subscribers give a flat reach line', () => {
    const posts = [post(1, 40, 50), post(2, 41, 70)];
    const kpis = computeKpis({ posts, range: '30d', subs: 0, channel: { subs: 0, delta: '' }, now: NOW, formatCount: fmt });
    expect(kpis.map((k) => [k.value, k.delta])).toEqual([
      ['#0', '—'], ['#0', '-100.0%'], ['0.00%', '+0%'], ['0.00%', '+0%'], ['#0', '+0%'], ['0', '-2'],
    ]);
    expect(kpis[1].spark).toEqual([70, 50]);
    expect(kpis[2].spark).toEqual([0, 0]);
    expect(kpis[5].spark).toEqual([]);
  });

  it('range all: only the subscribers delta is shown', () => {
    const kpis = computeKpis({ posts: [post(1, 400), post(2, 1)], range: 'all', subs: 10, channel, now: NOW, formatCount: fmt });
    expect(kpis.map((k) => k.delta)).toEqual(['+0', '—', '—', '—', '—', '—']);
    expect(kpis[5].value).toBe('2');
  });

  it('with nothing held shows the record and zeros', () => {
    const kpis = computeKpis({ posts: [], range: '30d', subs: 0, channel: { subs: 1500, delta: '+0' }, now: NOW, formatCount: fmt });
    expect(kpis.map((k) => [k.value, k.delta, k.spark.length])).toEqual([
      ['#1500', '+0', 0], ['0', '—', 0], ['0%', '—', 0], ['0%', '—', 0], ['0', '—', 0], ['0', '—', 0],
    ]);
  });
});
