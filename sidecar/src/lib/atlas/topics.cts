// Topics of a map: names for clusters (the chat model's, or each cluster's
// most distinctive words), label positions, and each channel's profile.

import { words } from './local_model.cjs';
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

function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/**
 * A name per cluster from its most distinctive words (class-based TF-IDF:
 * a word's share in the cluster against its frequency over all clusters).
 */
export function distinctiveNames(texts: readonly string[], labels: ArrayLike<number>, k: number, top = 2): string[] {
  const perCluster = Array.from({ length: k }, () => new Map<string, number>());
  const overall = new Map<string, number>();
  const sizes = new Array(k).fill(0);
  texts.forEach((t, i) => {
    const c = labels[i];
    const m = perCluster[c];
    for (const w of new Set(words(t))) {
      if (w.length < 3) continue;
      m.set(w, (m.get(w) || 0) + 1);
      overall.set(w, (overall.get(w) || 0) + 1);
      sizes[c]++;
    }
  });
  const average = sizes.reduce((a, b) => a + b, 0) / Math.max(1, k);
  const used = new Set<string>();
  return perCluster.map((m, c) => {
    const scored = [...m]
      .filter(([, n]) => n >= 2 || sizes[c] < 20)
      .map(([w, n]): [string, number] => [w, (n / Math.max(1, sizes[c])) * Math.log(1 + average / (overall.get(w) as number))])
      .sort((x, y) => y[1] - x[1] || (x[0] < y[0] ? -1 : 1));
    const pick = scored.slice(0, top).map(([w]) => w);
    let name = pick.length ? capitalise(pick.join(' / ')) : `Тема ${c + 1}`;
    // Two clusters may share their best words; keep names apart.
    if (used.has(name) && scored.length > top) name = capitalise([pick[0], scored[top][0]].join(' / '));
    used.add(name);
    return name;
  });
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

function median(values: readonly number[]): number {
  const s = [...values].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

/**
 * Topic labels, channel centroids and channel profiles of a laid-out map.
 * `points` carry x, y, channel; `labels[i]` is point i's cluster.
 */
export function mapTopics(
  points: readonly MapPoint[],
  labels: ArrayLike<number>,
  names: readonly string[],
  handles: readonly string[],
): { topicLabels: TopicLabel[]; centroids: Centroid[]; channelTopics: Record<string, TopicWeight[]> } {
  const k = names.length;
  const xs: number[][] = Array.from({ length: k }, () => []);
  const ys: number[][] = Array.from({ length: k }, () => []);
  points.forEach((p, i) => {
    xs[labels[i]].push(p.x);
    ys[labels[i]].push(p.y);
  });
  const topicLabels: TopicLabel[] = [];
  for (let c = 0; c < k; c++) if (xs[c].length) topicLabels.push({ x: median(xs[c]), y: median(ys[c]), name: names[c] });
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
