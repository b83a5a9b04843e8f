import { describe, expect, it } from 'vitest';
import { makePost } from '../testing/posts';
import { keepSelection, rankPosts } from './rankPosts';

// Held in views order, as the dashboard hands them over.
const posts = [
  makePost(1, { views: 900, forwards: 0 }),
  makePost(2, { views: 500, forwards: 7 }),
  makePost(3, { views: 500, forwards: 30 }),
  makePost(4, { views: 200, forwards: 7 }),
  { ...makePost(5), views: undefined as unknown as number, forwards: undefined as unknown as number },
];

describe('rankPosts', () => {
  it.each([
    ['views', [1, 2, 3, 4, 5]],
    ['forwards', [3, 2, 4, 1, 5]],
  ] as const)('by %s gives %o, ties in held order', (key, ids) => {
    expect(rankPosts(posts, key).map((p) => p.rawId)).toEqual(ids);
  });

  it('leaves the input untouched', () => {
    const before = posts.map((p) => p.rawId);
    rankPosts(posts, 'forwards');
    expect(posts.map((p) => p.rawId)).toEqual(before);
  });
});

describe('keepSelection', () => {
  const list = [{ rawId: 4 }, { rawId: 9 }];
  it.each([
    [9, 9],
    [null, 4],
    [5, 4],
  ])('selected %s in [4, 9] stays %s', (selected, expected) => {
    expect(keepSelection(list, selected)).toBe(expected);
  });

  it('selects nothing in an empty list', () => {
    expect(keepSelection([], 4)).toBeNull();
  });
});
