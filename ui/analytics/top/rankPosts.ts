// Ranking of the range's posts for the top posts view, and the selection rule
// shared by the ranked lists of these views.
import type { PostRecord } from '../data/types';

/** What the top posts are ranked by. */
export type TopSort = 'views' | 'forwards';

const count = (n: unknown): number => (typeof n === 'number' && Number.isFinite(n) ? n : 0);

/** A copy sorted by the key's count, highest first; equal counts keep the input order. */
export function rankPosts(posts: readonly PostRecord[], key: TopSort): PostRecord[] {
  return posts
    .map((post, i) => ({ post, i, v: count(post[key]) }))
    .sort((a, b) => b.v - a.v || a.i - b.i)
    .map((e) => e.post);
}

/**
 * The message id to show as selected: the current one while the list still holds
 * it, else the first post's, or null for an empty list.
 */
export function keepSelection(list: readonly { rawId: number }[], selected: number | null): number | null {
  if (selected !== null && list.some((p) => p.rawId === selected)) return selected;
  return list.length ? list[0].rawId : null;
}
