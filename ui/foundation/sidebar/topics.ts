// The topic chip of a channel row.
import type { Topic } from '../types';

/** No topics: one list, so a row without topics is unchanged from render to render. */
const NO_TOPICS: Topic[] = [];

/** The channel's topics, looked up by handle, else by "@" plus the lower-cased bare name. */
export function topicsFor(profiles: Record<string, Topic[] | undefined> | null | undefined, handle: string): Topic[] {
  if (!profiles) return NO_TOPICS;
  const direct = profiles[handle];
  const list = Array.isArray(direct) ? direct : profiles['@' + handle.replace(/^@+/, '').toLowerCase()];
  return Array.isArray(list) ? list : NO_TOPICS;
}

/** Tooltip of the topic chip; the same text in both languages. */
export function topicTooltip(topics: Topic[]): string {
  const base = 'Тематика канала';
  if (topics.length <= 1) return base;
  return base + ': ' + topics.map((t) => `${t.name} ${Math.round(t.weight * 100)}%`).join(', ');
}
