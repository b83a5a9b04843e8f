import { describe, expect, it } from 'vitest';
import {
  getAdHeaderFigures,
  getAdScores,
  getExplanation,
  getReasonTags,
  getVerdict,
  sortAdPosts,
} from './adScore';
import { makePost } from '../testing/posts';

// English texts of the explanation keys, enough to read the sentence.
const EN: Record<string, string> = {
  'adAssistant.why.viral': 'high virality — SR {sr}%, {forwards} forwards (the audience repeats it = PMF)',
  'adAssistant.why.reach': 'record organic reach confirms the hook works',
  'adAssistant.why.reactions': 'strong reaction rate — the audience loves it',
  'adAssistant.why.fresh': 'fresh post, still relevant',
  'adAssistant.why.weak': "metrics sit below this channel's best — a weak ad creative",
};
const t = (key: string, params: Record<string, string | number> = {}) =>
  Object.entries(params).reduce((s, [k, v]) => s.split(`{${k}}`).join(String(v)), EN[key] ?? key);
const compact = (n: number) => (n >= 10000 ? `${(n / 1000).toFixed(1)}k` : String(n));

describe('ad-score', () => {
  it('scores a single post with SR 2% and ER 3% as 90 with three tags', () => {
    const [{ metrics }] = getAdScores([makePost(1, { views: 1000, forwards: 20, reactions: 30, fullDate: '2026-03-01T10:00:00Z' })]);
    expect(metrics).toMatchObject({ score: 90, viral: 100, reach: 100, react: 100, recency: 0, sr: 2, er: 3 });
    expect(getVerdict(metrics.score)).toBe('excellent');
    expect(getReasonTags(metrics)).toEqual(['viral', 'reach', 'reactions']);
  });

  it('measures share and reaction rates below 1% against 1%', () => {
    const [{ metrics }] = getAdScores([makePost(1, { views: 1000, forwards: 5, reactions: 2 })]);
    expect(metrics.viral).toBeCloseTo(50);
    expect(metrics.react).toBeCloseTo(20);
  });

  it('scores components against the best of the list and freshness across its time span', () => {
    const scored = getAdScores([
      makePost(3, { views: 4000, forwards: 40, reactions: 40, fullDate: '2026-03-03T00:00:00Z' }), // SR 1, ER 1
      makePost(2, { views: 1000, forwards: 40, reactions: 50, fullDate: '2026-03-02T00:00:00Z' }), // SR 4, ER 5
      makePost(1, { views: 2000, forwards: 0, reactions: 0, fullDate: '2026-03-01T00:00:00Z' }),
      makePost(0, { views: 0, forwards: 3, reactions: 3 }), // undated, no views
    ]).map((s) => s.metrics);
    expect(scored.map((m) => [m.viral, m.reach, m.react, m.recency])).toEqual([
      [25, 100, 20, 100],
      [100, 25, 100, 50],
      [0, 50, 0, 0],
      [0, 0, 0, 0],
    ]);
    expect(scored.map((m) => m.score)).toEqual([
      Math.round(0.45 * 25 + 25 + 0.2 * 20 + 10),
      Math.round(45 + 0.25 * 25 + 20 + 5),
      Math.round(0.25 * 50),
      0,
    ]);
  });

  it('gives freshness 0 to every post when none is dated, and clamps odd values', () => {
    const scored = getAdScores([
      makePost(1, { views: 100, fullDate: 'not a date' }),
      makePost(2, { views: Number.NaN }),
    ]).map((s) => s.metrics);
    expect(scored.map((m) => m.recency)).toEqual([0, 0]);
    expect(scored[1]).toMatchObject({ reach: 0, score: 0 });
  });

  it.each([
    [100, 'excellent'],
    [80, 'excellent'],
    [79, 'strong'],
    [66, 'strong'],
    [65, 'medium'],
    [50, 'medium'],
    [49, 'weak'],
    [0, 'weak'],
  ])('score %d is %s', (score, verdict) => {
    expect(getVerdict(score)).toBe(verdict);
  });

  it.each([
    [{ viral: 75, reach: 0, react: 0, recency: 0 }, ['viral']],
    [{ viral: 74.9, reach: 79.9, react: 74.9, recency: 79.9 }, []],
    [{ viral: 0, reach: 80, react: 0, recency: 0 }, ['reach']],
    [{ viral: 0, reach: 0, react: 75, recency: 80 }, ['reactions', 'fresh']],
    [{ viral: 100, reach: 100, react: 100, recency: 100 }, ['viral', 'reach', 'reactions', 'fresh']],
  ])('reason tags of %o are %o', (m, tags) => {
    expect(getReasonTags(m)).toEqual(tags);
  });
});

describe('explanation sentence', () => {
  const post = makePost(7, { views: 100000, forwards: 12345, sr: '12.35' });
  it.each([
    [[], "Metrics sit below this channel's best — a weak ad creative."],
    [['fresh'], 'Fresh post, still relevant.'],
    [
      ['viral', 'reach'],
      'High virality — SR 12.35%, 12.3k forwards (the audience repeats it = PMF); record organic reach confirms the hook works.',
    ],
    [
      ['reactions', 'fresh'],
      'Strong reaction rate — the audience loves it; fresh post, still relevant.',
    ],
  ] as const)('tags %o read %s', (tags, sentence) => {
    expect(getExplanation(post, tags, t, compact)).toBe(sentence);
  });
});

describe('ad sort orders', () => {
  const scored = getAdScores([
    makePost(1, { views: 900, forwards: 9 }), // SR 1
    makePost(2, { views: 500, forwards: 20 }), // SR 4
    makePost(3, { views: 500, forwards: 20 }), // same as 2
    makePost(4, { views: 100, forwards: 3 }), // SR 3
  ]);
  it.each([
    ['score', [2, 3, 4, 1]],
    ['forwards', [2, 3, 1, 4]],
    ['sr', [2, 3, 4, 1]],
    ['views', [1, 2, 3, 4]],
    ['bogus', [2, 3, 4, 1]],
  ])('%s orders the posts %o, ties in input order', (order, ids) => {
    expect(sortAdPosts(scored, order).map((s) => s.post.rawId)).toEqual(ids);
  });

  it('keeps equal scores in input order', () => {
    const same = getAdScores([makePost(5, { views: 10 }), makePost(6, { views: 10 }), makePost(7, { views: 10 })]);
    expect(sortAdPosts(same, 'score').map((s) => s.post.rawId)).toEqual([5, 6, 7]);
  });
});

describe('header figures', () => {
  it.each([
    [[], { avgReach: 0, avgSr: '0%' }],
    [
      [makePost(1, { views: 100, forwards: 1 }), makePost(2, { views: 100, forwards: 2 }), makePost(3, { views: 0, forwards: 5 })],
      { avgReach: 67, avgSr: '1.00%' },
    ],
    [[makePost(1, { views: 3, forwards: 1 })], { avgReach: 3, avgSr: '33.33%' }],
  ])('of %#', (posts, figures) => {
    expect(getAdHeaderFigures(posts)).toEqual(figures);
  });
});
