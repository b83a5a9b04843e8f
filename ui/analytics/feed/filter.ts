// Which posts each feed filter keeps.
import type { FeedFilter, PostRecord } from '../data/types';

/** The feed's filters, in the order shown. */
export const FEED_FILTERS: readonly FeedFilter[] = ['all', 'text', 'media', 'links'];

// A link starts where no letter, digit or "_" of any script comes right before
// it ("смотритеhttps://…" is not a link), unlike `\b`, which knows only ASCII.
const LINK = /(?<![\p{L}\p{M}\p{N}_])(?:https?:\/\/|t\.me\/|tg:\/\/)/iu;

/** Whether a text holds a web link, a Telegram public link or a tg:// link, each starting at a word boundary. */
export function hasLink(text: string): boolean {
  return LINK.test(text);
}

/** Whether a post passes a filter. */
export function passesFilter(post: PostRecord, filter: FeedFilter): boolean {
  switch (filter) {
    case 'media':
      return Boolean(post.media);
    case 'text':
      return !post.media && (post.text ?? '').trim().length > 0;
    case 'links':
      return hasLink(post.text ?? '');
    default:
      return true;
  }
}

/** The posts a filter keeps, in held order. */
export function filterPosts(posts: readonly PostRecord[], filter: FeedFilter): readonly PostRecord[] {
  return filter === 'all' ? posts : posts.filter((p) => passesFilter(p, filter));
}
