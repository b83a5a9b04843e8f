import { mappedPost, rawPost } from '../testing/posts';
import { cutToCacheLimit, mergePosts, POST_CACHE_LIMIT } from './merge';
import type { PostRecord } from './types';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const post = (id: number, extra: Partial<PostRecord> = {}): PostRecord => mappedPost(rawPost(id, { views: id * 10 }), NOW, extra);

describe('merging post lists', () => {
  it('sorts by message id, highest first, adding new ids and replacing known ones', () => {
    const held = [post(5), post(9), post(1)];
    const merged = mergePosts(held, [post(7), post(9, { views: 999 })]);
    expect(merged.map((p) => p.rawId)).toEqual([9, 7, 5, 1]);
    expect(merged[0].views).toBe(999);
    expect(held.map((p) => p.rawId)).toEqual([5, 9, 1]);
  });

  it('keeps the held pinned flag and the held media when the incoming has none', () => {
    const held = [post(10, { pinned: true, media: 'image', mediaPath: 'm/10.jpg' }), post(11, { media: 'image', mediaPath: 'm/11.jpg' })];
    const incoming = [post(10, { pinned: false, media: null, mediaPath: null, views: 5 }), post(11, { pinned: true, mediaPath: 'm/new.jpg', media: 'image' })];
    const [p11, p10] = mergePosts(held, incoming);
    expect(p10).toMatchObject({ pinned: true, media: 'image', mediaPath: 'm/10.jpg', views: 5 });
    expect(p11).toMatchObject({ pinned: false, mediaPath: 'm/new.jpg' });
  });

  it('yields one record for an id repeated within the incoming list', () => {
    const merged = mergePosts([], [post(3, { views: 1 }), post(3, { views: 2 })]);
    expect(merged).toHaveLength(1);
    expect(merged[0].views).toBe(2);
  });

  it('gives the same list whether or not the held posts are already in id order', () => {
    const sorted = [post(90, { pinned: true }), post(70, { media: 'image', mediaPath: 'm/70.jpg' }), post(50), post(30)];
    const shuffled = [sorted[2], sorted[0], sorted[3], sorted[1]];
    const incoming = [post(70, { views: 1 }), post(10), post(95), post(70, { views: 2, pinned: true }), post(90, { media: 'image' })];
    const a = mergePosts(sorted, incoming);
    expect(a).toEqual(mergePosts(shuffled, incoming));
    expect(a.map((p) => p.rawId)).toEqual([95, 90, 70, 50, 30, 10]);
    expect(a[1]).toMatchObject({ pinned: true, media: 'image' });
    expect(a[2]).toMatchObject({ views: 2, pinned: false, mediaPath: 'm/70.jpg' });
  });

  it('cuts to the 500 highest ids', () => {
    const many = Array.from({ length: 700 }, (_, i) => post(i + 1));
    const cut = cutToCacheLimit(mergePosts([], many));
    expect(cut).toHaveLength(POST_CACHE_LIMIT);
    expect(cut[0].rawId).toBe(700);
    expect(cut[499].rawId).toBe(201);
  });
});
