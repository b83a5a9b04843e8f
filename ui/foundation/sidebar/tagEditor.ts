// Rules of the tag editor, apart from its popover.
import { normaliseTags } from '../channels/list';

export { normaliseTag } from '../../../sidecar/src/shared/tags';
import { normaliseTag } from '../../../sidecar/src/shared/tags';

/** Suggestions are cut to this many. */
export const MAX_TAG_SUGGESTIONS = 6;

/** Known tags containing the field text and not yet on the channel, in known order. */
export function tagSuggestions(known: string[], channelTags: unknown, field: string): string[] {
  const q = normaliseTag(field);
  if (!q) return [];
  const have = normaliseTags(channelTags);
  return known.filter((t) => t.includes(q) && !have.includes(t)).slice(0, MAX_TAG_SUGGESTIONS);
}

/** The channel's tags with `text` appended; null when `text` is empty once normalised. */
export function withTag(channelTags: unknown, text: string): string[] | null {
  const tag = normaliseTag(text);
  if (!tag) return null;
  const tags = normaliseTags(channelTags);
  return tags.includes(tag) ? tags : [...tags, tag];
}

export function withoutTag(channelTags: unknown, tag: string): string[] {
  return normaliseTags(channelTags).filter((t) => t !== tag);
}

/** What a key press in the editor's field does. */
export type TagKeyAction =
  | { kind: 'add'; text: string }
  | { kind: 'highlight'; index: number }
  | { kind: 'close' }
  | { kind: 'none' };

/** Maps a key of the field to its action, given the suggestions and highlighted position. */
export function tagKeyAction(key: string, field: string, suggestions: string[], highlight: number): TagKeyAction {
  const n = suggestions.length;
  const picked = n ? suggestions[Math.min(highlight, n - 1)] : undefined;
  switch (key) {
    case 'Enter':
    case ',':
      return { kind: 'add', text: picked ?? field };
    case 'Tab':
      return picked ? { kind: 'add', text: picked } : { kind: 'none' };
    case 'ArrowDown':
      return n ? { kind: 'highlight', index: (highlight + 1) % n } : { kind: 'none' };
    case 'ArrowUp':
      return n ? { kind: 'highlight', index: (highlight - 1 + n) % n } : { kind: 'none' };
    case 'Escape':
      return { kind: 'close' };
    default:
      return { kind: 'none' };
  }
}
