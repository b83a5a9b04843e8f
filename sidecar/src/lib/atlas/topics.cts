// Topics of a map: what the chat model is asked to name them, where their
// labels go, and each channel's profile. Names of words are in naming.cts.

import { densestPoint, extentOf, pageOverlays, placeLabels, type XY } from './labels.cjs';
import type { ChatMessage } from './provider.cjs';

/** A topic's name placed on the map. */
export interface TopicLabel {
  x: number;
  y: number;
  name: string;
}

/** Where a channel's posts sit on the map, on average. */
export interface Centroid {
  x: number;
  y: number;
  channel: string;
}

/** A channel's share of posts on one topic (`t<cluster>`). */
export interface TopicWeight {
  id: string;
  name: string;
  weight: number;
}

/** A point as far as topics go. */
interface MapPoint {
  x: number;
  y: number;
  channel: string;
}

/** Up to `n` texts of each cluster, shortest-first among its first posts, for the chat model. */
export function samplesOf(texts: readonly string[], labels: ArrayLike<number>, k: number, n = 8, chars = 220): string[][] {
  const out: string[][] = Array.from({ length: k }, () => []);
  texts.forEach((t, i) => {
    if (out[labels[i]].length < n) out[labels[i]].push(String(t).replace(/\s+/g, ' ').slice(0, chars));
  });
  return out;
}

/** Parses the chat model's answer: a JSON array of k short names, else null. */
export function parseNames(answer: unknown, k: number): string[] | null {
  const m = /\[[\s\S]*\]/.exec(String(answer));
  if (!m) return null;
  try {
    const list: unknown = JSON.parse(m[0]);
    if (!Array.isArray(list) || list.length !== k) return null;
    const names = list.map((x) => (typeof x === 'string' ? x.trim().replace(/\s+/g, ' ').slice(0, 48) : ''));
    return names.every(Boolean) ? names : null;
  } catch {
    return null;
  }
}

/** The chat prompt that names k clusters from their sample posts. */
export function namingMessages(samples: readonly (readonly string[])[]): ChatMessage[] {
  const body = samples.map((list, c) => `Cluster ${c + 1}:\n${list.map((t) => `- ${t}`).join('\n')}`).join('\n\n');
  return [
    {
      role: 'system',
      content:
        'You name topics of Telegram posts. For each cluster give a short topic name of 1 to 4 words in the language of its posts. ' +
        `Answer with a JSON array of exactly ${samples.length} strings, in cluster order, and nothing else.`,
    },
    { role: 'user', content: body },
  ];
}

/** The chat prompt that turns a search query into a hypothetical post (HyDE). */
export function hydeMessages(query: string): ChatMessage[] {
  return [
    {
      role: 'system',
      content:
        'Write a short Telegram channel post (2 to 4 sentences) that is exactly about what the user describes, ' +
        'in the language of the description. Answer with the post text only.',
    },
    { role: 'user', content: query },
  ];
}

/**
 * Topic labels, channel centroids and channel profiles of a laid-out map.
 * `points` carry x, y, channel; `labels[i]` is point i's cluster. Each label
 * sits at its cluster's densest point, moved where it would cover another
 * (larger clusters keep their place) or be covered by what the page draws
 * over the map.
 */
export function mapTopics(
  points: readonly MapPoint[],
  labels: ArrayLike<number>,
  names: readonly string[],
  handles: readonly string[],
): { topicLabels: TopicLabel[]; centroids: Centroid[]; channelTopics: Record<string, TopicWeight[]> } {
  const k = names.length;
  const members: XY[][] = Array.from({ length: k }, () => []);
  points.forEach((p, i) => members[labels[i]].push(p));
  const centroids: Centroid[] = [];
  for (const h of handles) {
    let sx = 0;
    let sy = 0;
    let n = 0;
    for (const p of points) {
      if (p.channel !== h) continue;
      sx += p.x;
      sy += p.y;
      n++;
    }
    if (n) centroids.push({ x: sx / n, y: sy / n, channel: h });
  }
  const extent = extentOf(points);
  const order = [...Array(k).keys()].filter((c) => members[c].length).sort((a, b) => members[b].length - members[a].length || a - b);
  const spots = placeLabels(
    order.map((c) => ({ name: names[c], at: densestPoint(members[c], extent) })),
    extent,
    pageOverlays(centroids, extent),
  );
  const at = new Map(order.map((c, i) => [c, spots[i]]));
  const topicLabels: TopicLabel[] = [];
  for (let c = 0; c < k; c++) {
    const spot = at.get(c);
    if (spot) topicLabels.push({ x: spot.x, y: spot.y, name: names[c] });
  }
  return { topicLabels, centroids, channelTopics: channelTopics(points.map((p) => p.channel), labels, names, handles) };
}

/** Each channel's topic profile from the channel and topic of every post. */
export function channelTopics(
  channelOfPost: readonly string[],
  labels: ArrayLike<number>,
  names: readonly string[],
  handles: readonly string[],
): Record<string, TopicWeight[]> {
  const k = names.length;
  const profiles: Record<string, TopicWeight[]> = {};
  for (const h of handles) {
    const counts = new Array(k).fill(0);
    let n = 0;
    channelOfPost.forEach((channel, i) => {
      if (channel !== h) return;
      counts[labels[i]]++;
      n++;
    });
    profiles[h] = counts
      .map((c, id) => ({ id: `t${id}`, name: names[id], weight: n ? Math.round((c / n) * 100) / 100 : 0 }))
      .filter((t) => t.weight >= 0.03)
      .sort((a, b) => b.weight - a.weight || (a.id < b.id ? -1 : 1));
  }
  return profiles;
}
