// Where a post ranks by views among the loaded posts.
import type { PostRecord } from '../data/types';

/** Top percentage of the post by views within `list`, or null when it is not in the list. */
export function viewsBenchmark(post: Pick<PostRecord, 'id'>, list: readonly PostRecord[]): { pct: number; n: number } | null {
  if (list.length === 0) return null;
  const sorted = [...list].sort((a, b) => (b.views || 0) - (a.views || 0));
  const r = sorted.findIndex((p) => p.id === post.id);
  if (r < 0) return null;
  const n = sorted.length;
  // round((r + 1) × 100 ÷ n) in integers, so an exact half rounds up.
  return { pct: Math.max(1, Math.floor((200 * (r + 1) + n) / (2 * n))), n };
}
