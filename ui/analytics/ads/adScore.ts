// Ad-score of posts as paid-ad creatives: four components measured against the
// best posts of the same list, a verdict, reason tags and an explanation.
import type { PostRecord } from '../data/types';

/** Fixed weights of the four score components. */
export const AD_WEIGHTS = { viral: 0.45, reach: 0.25, react: 0.2, recency: 0.1 } as const;

/** Score components of one post, each 0..100, and its rates in percent. */
export interface AdMetrics {
  score: number;
  viral: number;
  reach: number;
  react: number;
  recency: number;
  /** forwards ÷ views × 100, 0 without views. */
  sr: number;
  /** reactions ÷ views × 100, 0 without views. */
  er: number;
}

/** A post together with its metrics within the list it was scored in. */
export interface ScoredPost {
  post: PostRecord;
  metrics: AdMetrics;
}

export type Verdict = 'excellent' | 'strong' | 'medium' | 'weak';
export type ReasonTag = 'viral' | 'reach' | 'reactions' | 'fresh';
export type AdSort = 'score' | 'forwards' | 'sr' | 'views';

/** Sort orders in the order the sort bar offers them. */
export const AD_SORTS: readonly AdSort[] = ['score', 'forwards', 'sr', 'views'];

const count = (n: unknown): number => (typeof n === 'number' && Number.isFinite(n) ? n : 0);

const rate = (part: unknown, views: unknown): number => {
  const v = count(views);
  return v > 0 ? (count(part) / v) * 100 : 0;
};

/** Share rate of a post in percent (0 without views). */
export const shareRate = (p: PostRecord): number => rate(p.forwards, p.views);

/** Reaction rate of a post in percent (0 without views). */
export const reactionRate = (p: PostRecord): number => rate(p.reactions, p.views);

const clamp = (v: number): number => (Number.isNaN(v) ? 0 : Math.min(100, Math.max(0, v)));

const timeOf = (p: PostRecord): number => (p.fullDate ? Date.parse(p.fullDate) : NaN);

/** Scores every post of the list against the list itself; same order as the input. */
export function getAdScores(posts: readonly PostRecord[]): ScoredPost[] {
  let maxViews = 1;
  let maxSr = 1;
  let maxEr = 1;
  let t0 = Infinity;
  let t1 = -Infinity;
  for (const p of posts) {
    maxViews = Math.max(maxViews, count(p.views));
    maxSr = Math.max(maxSr, shareRate(p));
    maxEr = Math.max(maxEr, reactionRate(p));
    const t = timeOf(p);
    if (Number.isFinite(t)) {
      t0 = Math.min(t0, t);
      t1 = Math.max(t1, t);
    }
  }
  if (t0 === Infinity) {
    t0 = 0;
    t1 = 0;
  }
  const span = t1 - t0 || 1;
  return posts.map((post) => {
    const sr = shareRate(post);
    const er = reactionRate(post);
    const t = timeOf(post);
    const viral = clamp((sr / maxSr) * 100);
    const reach = clamp((count(post.views) / maxViews) * 100);
    const react = clamp((er / maxEr) * 100);
    const recency = clamp((((Number.isFinite(t) ? t : t0) - t0) / span) * 100);
    const score = Math.round(
      AD_WEIGHTS.viral * viral + AD_WEIGHTS.reach * reach + AD_WEIGHTS.react * react + AD_WEIGHTS.recency * recency,
    );
    return { post, metrics: { score, viral, reach, react, recency, sr, er } };
  });
}

/** Verdict for a score: 80 and up excellent, 66 strong, 50 medium, else weak. */
export function getVerdict(score: number): Verdict {
  if (score >= 80) return 'excellent';
  if (score >= 66) return 'strong';
  if (score >= 50) return 'medium';
  return 'weak';
}

/** Reason tags that hold for the metrics, always in tag order. */
export function getReasonTags(m: Pick<AdMetrics, 'viral' | 'reach' | 'react' | 'recency'>): ReasonTag[] {
  const tags: ReasonTag[] = [];
  if (m.viral >= 75) tags.push('viral');
  if (m.reach >= 80) tags.push('reach');
  if (m.react >= 75) tags.push('reactions');
  if (m.recency >= 80) tags.push('fresh');
  return tags;
}

type Translate = (key: string, params?: Record<string, string | number>) => string;

/**
 * One sentence built from the explanations of the post's tags (or the weak one),
 * joined with "; ", capitalised and ended with a full stop.
 */
export function getExplanation(
  post: PostRecord,
  tags: readonly ReasonTag[],
  t: Translate,
  formatCount: (n: number) => string,
): string {
  const parts = tags.length
    ? tags.map((tag) =>
        tag === 'viral'
          ? t('adAssistant.why.viral', { sr: post.sr, forwards: formatCount(count(post.forwards)) })
          : t(`adAssistant.why.${tag}`),
      )
    : [t('adAssistant.why.weak')];
  const text = parts.join('; ');
  return text.charAt(0).toUpperCase() + text.slice(1) + '.';
}

const sortValue: Record<AdSort, (s: ScoredPost) => number> = {
  score: (s) => s.metrics.score,
  forwards: (s) => count(s.post.forwards),
  sr: (s) => s.metrics.sr,
  views: (s) => count(s.post.views),
};

/** A copy sorted by the order's value, highest first; ties keep the input order. */
export function sortAdPosts(scored: readonly ScoredPost[], order: string): ScoredPost[] {
  const value = sortValue[(AD_SORTS as readonly string[]).includes(order) ? (order as AdSort) : 'score'];
  return scored
    .map((s, i) => ({ s, i, v: value(s) }))
    .sort((a, b) => b.v - a.v || a.i - b.i)
    .map((e) => e.s);
}

/** Average reach (rounded mean views) and average share rate (mean of per-post rates) of a list. */
export function getAdHeaderFigures(posts: readonly PostRecord[]): { avgReach: number; avgSr: string } {
  if (!posts.length) return { avgReach: 0, avgSr: '0%' };
  let views = 0;
  let srSum = 0;
  for (const p of posts) {
    views += count(p.views);
    srSum += shareRate(p);
  }
  return { avgReach: Math.round(views / posts.length), avgSr: `${(srSum / posts.length).toFixed(2)}%` };
}
