import { mappedPost, rawPost } from '../testing/posts';
import type { PostRecord } from '../data/types';
import { viewsBenchmark } from './benchmark';
import { filterPosts, hasLink, passesFilter } from './filter';
import { StatsQueue, type PostStats } from './statsQueue';

const post = (id: number, extra: Partial<PostRecord> = {}): PostRecord => mappedPost(rawPost(id, { views: id }), 0, extra);

describe('feed filters', () => {
  it.each([
    ['see https://example.com', true],
    ['tg://resolve?domain=x', true],
    ['HTTP://EXAMPLE.COM', true],
    ['join t.me/channel', true],
    ['xhttps://example.com', false],
    ['at.me/x', false],
    ['plain text', false],
    // A letter or digit of any script right before the link joins it to a word.
    ['смотритеhttps://example.com', false],
    ['éhttps://example.com', false],
    ['٣https://example.com', false],
    ['смотрите https://example.com', true],
    ['(https://example.com)', true],
  ])('%j has a link: %s', (text, expected) => {
    expect(hasLink(text)).toBe(expected);
  });

  it('tells text, media and blank posts apart', () => {
    const blank = post(1, { text: '   \n ' });
    const text = post(2, { text: 'hello' });
    const media = post(3, { text: 'caption', media: 'image' });
    expect([blank, text, media].map((p) => [passesFilter(p, 'text'), passesFilter(p, 'media')])).toEqual([
      [false, false], [true, false], [false, true],
    ]);
    expect(filterPosts([blank, text, media], 'all')).toHaveLength(3);
  });
});

describe('views benchmark', () => {
  const forty = Array.from({ length: 40 }, (_, i) => post(i + 1));
  const list = (n: number) => Array.from({ length: n }, (_, i) => post(i + 1));
  it.each([
    [40, 40, 3],
    [1, 40, 100],
    [20, 40, 53],
    // Exact halves round up: rank 23 of 40 is 57.5, rank 29 of 200 is 14.5.
    [18, 40, 58],
    [172, 200, 15],
    [200, 200, 1],
  ])('post with %i views of %i is in the top %i%%', (id, n, pct) => {
    expect(viewsBenchmark(post(id), list(n))).toEqual({ pct, n });
  });
  it('has none for a post outside the list or an empty list', () => {
    expect(viewsBenchmark(post(99), forty)).toBeNull();
    expect(viewsBenchmark(post(1), [])).toBeNull();
  });
});

describe('statistics queue', () => {
  function harness() {
    const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
    let inFlight = 0;
    let peak = 0;
    const sent: number[] = [];
    const results = new Map<number, PostStats>();
    const queue = new StatsQueue(
      (id) => {
        sent.push(id);
        peak = Math.max(peak, ++inFlight);
        return new Promise((resolve, reject) => pending.set(id, { resolve: (v) => { inFlight--; resolve(v); }, reject: (e) => { inFlight--; reject(e); } }));
      },
      (id, s) => results.set(id, s),
    );
    const answerAll = async () => {
      while (pending.size) {
        for (const [id, p] of [...pending]) {
          pending.delete(id);
          if (id % 3 === 0) p.reject(new Error('boom'));
          else p.resolve(id % 3 === 1 ? { available: true, points: [1, id] } : { available: false });
        }
        await new Promise((r) => setTimeout(r, 0));
      }
    };
    return { queue, sent, results, answerAll, peak: () => peak, pending };
  }

  it('sends 50 requests for 50 posts, never more than 4 at once, each id once', async () => {
    const h = harness();
    for (let end = 10; end <= 50; end += 10) h.queue.request(Array.from({ length: end }, (_, i) => i + 1));
    expect(h.sent).toEqual([1, 2, 3, 4]);
    await h.answerAll();
    h.queue.request([5, 6, NaN]);
    await h.answerAll();
    expect(h.sent).toHaveLength(50);
    expect(new Set(h.sent).size).toBe(50);
    expect(h.peak()).toBe(4);
    expect(h.results.get(1)).toEqual([1, 1]);
    expect(h.results.get(2)).toBe('unavailable');
    expect(h.results.get(3)).toBe('unavailable');
  });

  it('drops answers of a previous visit and asks again on the next one', async () => {
    const h = harness();
    h.queue.request([1, 2]);
    h.queue.reset();
    h.queue.request([2, 7]);
    await h.answerAll();
    expect(h.sent).toEqual([1, 2, 2, 7]);
    expect([...h.results.keys()].sort()).toEqual([2, 7]);
  });
});
