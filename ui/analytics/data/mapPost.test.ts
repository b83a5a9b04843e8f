import { mapPost, mapPosts, relativeAge } from './mapPost';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const H = 3_600_000;

describe('relative age', () => {
  it.each([
    [undefined, 'unknown'],
    ['not a date', 'unknown'],
    [ago(59 * 60_000), 'just now'],
    [ago(-5 * H), 'just now'],
    [ago(H), '1h ago'],
    [ago(23 * H + 59 * 60_000), '23h ago'],
    [ago(24 * H), '1d ago'],
    [ago(6 * 24 * H + 23 * H), '6d ago'],
    [ago(7 * 24 * H), '1w ago'],
    [ago(20 * 24 * H), '2w ago'],
  ])('%s reads %s', (date, expected) => {
    expect(relativeAge(date, NOW)).toBe(expected);
  });
});

describe('mapping a raw post', () => {
  it('fills every field of the record', () => {
    const rec = mapPost(
      { id: 42, published_at: '2026-03-05T10:00:00Z', text: 'hi', has_media: true, media_path: 'a/b.jpg', views: 1234, forwards: 17, reactions: 42, reactions_breakdown: [{ emoji: '👍', count: 1 }] },
      true,
      NOW,
    );
    expect(rec).toEqual({
      id: 'p42', rawId: 42, time: '5d ago', date: 'Mar 5', fullDate: '2026-03-05T10:00:00Z', text: 'hi',
      media: 'image', mediaPath: 'a/b.jpg', views: 1234, viewsDelta: '+0%', forwards: 17, reactions: 42,
      reactionsBreakdown: [{ emoji: '👍', count: 1 }], comments: 0, er: '3.4', sr: '1.38',
      spark: rec.spark, pinned: true,
    });
    expect(rec.spark).toHaveLength(12);
    expect(rec.spark[11]).toBe(1234);
    expect(rec.spark[0]).toBe(Math.round(1234 * Math.log10(1 + 9 / 12)));
    expect([...rec.spark].sort((a, b) => a - b)).toEqual(rec.spark);
  });

  it('defaults missing fields and gives "0" rates without views', () => {
    const rec = mapPost({ id: 7 }, false, NOW);
    expect(rec).toMatchObject({ time: 'unknown', date: '', text: '', media: null, mediaPath: null, views: 0, forwards: 0, reactions: 0, reactionsBreakdown: [], er: '0', sr: '0', pinned: false });
    expect('fullDate' in rec).toBe(false);
    expect(rec.spark).toEqual(new Array(12).fill(0));
  });

  it('pins only the first post of a list and skips junk entries', () => {
    const recs = mapPosts([null, { id: 3 }, { id: 2 }, 'x', { id: 1 }], true, NOW);
    expect(recs.map((r) => [r.rawId, r.pinned])).toEqual([[3, true], [2, false], [1, false]]);
    expect(mapPosts(undefined, true, NOW)).toEqual([]);
  });
});
