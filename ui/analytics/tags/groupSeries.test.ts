import { describe, expect, it } from 'vitest';
import type { ChannelRecord } from '../../foundation/types';
import type { PostCache } from '../data/types';
import { makePost } from '../testing/posts';
import { getGroupAxisLabels, getGroupDays, getGroupMembers, getGroupSeries } from './groupSeries';

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 2, 15, 6, 0); // 15 March 2026, 06:00 UTC
const iso = (ms: number) => new Date(ms).toISOString();
const channel = (handle: string, tags?: string[]): ChannelRecord => ({ handle, name: handle.slice(1), subs: 0, delta: '+0', unread: 0, tags });
const cache = (...posts: ReturnType<typeof makePost>[]): PostCache => ({ posts, stats: null, timestamp: NOW });

describe('group members', () => {
  const channels = [channel('@a', ['News', ' tech ']), channel('@b', ['tech']), channel('@c'), channel('@d', ['technology'])];
  it.each([
    ['tech', ['@a', '@b']],
    ['  TECH ', ['@a', '@b']],
    ['news', ['@a']],
    ['sport', []],
    ['', []],
  ])('%j gives %o', (tag, handles) => {
    expect(getGroupMembers(channels, tag).map((c) => c.handle)).toEqual(handles);
  });
});

describe('group daily series', () => {
  it('sums two caches per UTC day, leaves the unopened member without data', () => {
    const members = [{ handle: '@a' }, { handle: '@b' }, { handle: '@never' }];
    const caches = {
      '@a': cache(makePost(3, { fullDate: '2026-03-15T00:30:00Z', views: 100 }), makePost(2, { fullDate: '2026-03-14T23:59:59Z', views: 40 })),
      '@b': cache(makePost(9, { fullDate: '2026-03-15T05:00:00+02:00', views: 7 }), makePost(8, { views: 1000 })),
      '@never': null,
    };
    const { series, total, withData, cached } = getGroupSeries(members, caches, 30, NOW);
    expect(series).toHaveLength(30);
    expect(series.slice(-2)).toEqual([40, 107]);
    expect(series.slice(0, -2).every((v) => v === 0)).toBe(true);
    expect(total).toBe(147);
    expect([...withData]).toEqual(['@a', '@b']);
    expect([...cached]).toEqual(['@a', '@b']);
  });

  it('counts a post at the window start and not one a millisecond earlier', () => {
    const start = NOW - 30 * DAY;
    const caches = { '@a': cache(makePost(2, { fullDate: iso(start), views: 5 }), makePost(1, { fullDate: iso(start - 1), views: 50 })) };
    const { series, total } = getGroupSeries([{ handle: '@a' }], caches, 30, NOW);
    expect(total).toBe(5);
    // The window start lies on the day before the first bar: counted in the total only.
    expect(series.reduce((s, v) => s + v, 0)).toBe(0);
  });

  it('tells a cached member with nothing in the window from one never opened', () => {
    const caches = { '@old': cache(makePost(1, { fullDate: iso(NOW - 40 * DAY), views: 9 })), '@empty': cache() };
    const r = getGroupSeries([{ handle: '@old' }, { handle: '@empty' }], caches, 30, NOW);
    expect(r.total).toBe(0);
    expect([...r.withData]).toEqual([]);
    expect([...r.cached]).toEqual(['@old']);
    expect(getGroupSeries([{ handle: '@old' }], caches, 90, NOW).series.at(-41)).toBe(9);
  });

  it('gives 365 bars for 365d with today last and skips undated or invalid posts', () => {
    const caches = {
      '@a': cache(
        makePost(3, { fullDate: iso(NOW - 364 * DAY), views: 1 }),
        makePost(2, { fullDate: 'garbage', views: 99 }),
        makePost(1, { fullDate: iso(NOW), views: 2 }),
      ),
    };
    const { series, total } = getGroupSeries([{ handle: '@a' }], caches, getGroupDays('365d'), NOW);
    expect(series).toHaveLength(365);
    expect([series[0], series[364], total]).toEqual([1, 2, 3]);
  });

  it.each([
    ['30d', 30],
    ['90d', 90],
    ['180d', 180],
    ['365d', 365],
    ['7d', 30],
  ])('range %s spans %d days', (range, days) => {
    expect(getGroupDays(range)).toBe(days);
  });
});

describe('group axis labels', () => {
  it('labels the first, middle and last day', () => {
    const noon = new Date(2026, 2, 15, 12).getTime(); // local noon keeps the labels clear of day edges
    expect(getGroupAxisLabels(30, noon)).toEqual({ start: 'Feb 14', middle: 'Feb 28', end: 'Mar 15' });
    expect(getGroupAxisLabels(7, noon).middle).toBeUndefined();
  });
});
