// Turning the engine's raw posts into the page's post records: the page does it
// with every scan and refresh; the simulated large world, for the post caches
// it stores as the page would have left them.
import type { RawPost } from './contract.js';

/** One post as the page holds it, in memory and in the post cache. */
export interface PostRecord {
  /** "p" + raw message id: the key of the card in lists. */
  id: string;
  /** The Telegram message id: the post's identity everywhere. */
  rawId: number;
  /** Relative age computed when the record was made ("3h ago"). */
  time: string;
  /** "Mar 5" (en-US, abbreviated month and day); empty without a date. */
  date: string;
  /** `published_at` as received (ISO 8601); absent without a date. */
  fullDate?: string;
  text: string;
  media: 'image' | null;
  /** Path relative to the media directory, or null. */
  mediaPath: string | null;
  views: number;
  viewsDelta: string;
  forwards: number;
  reactions: number;
  reactionsBreakdown: unknown;
  comments: number;
  /** Engagement rate, one decimal, "0" when views is 0. */
  er: string;
  /** Share rate, two decimals, "0" when views is 0. */
  sr: string;
  spark: number[];
  pinned: boolean;
}


const HOUR_MS = 3_600_000;

function count(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

function parseDate(text: string | null | undefined): number | null {
  if (!text) return null;
  const t = Date.parse(text);
  return Number.isFinite(t) ? t : null;
}

/** Relative age of a post ("just now", "5h ago", "3d ago", "2w ago", "unknown"). */
export function relativeAge(publishedAt: string | null | undefined, now: number): string {
  const t = parseDate(publishedAt);
  // An unparseable date would otherwise read "NaNw ago".
  if (t === null) return 'unknown';
  const h = Math.floor((now - t) / HOUR_MS);
  if (h < 1) return 'just now';
  if (h < 24) return `${h}h ago`;
  const d = Math.floor(h / 24);
  if (d < 7) return `${d}d ago`;
  return `${Math.floor(d / 7)}w ago`;
}

/** "Mar 5" for a date, empty text without one. */
export function shortDate(publishedAt: string | null | undefined): string {
  const t = parseDate(publishedAt);
  if (t === null) return '';
  return new Date(t).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}

/** Reactions per view in percent with one decimal; "0" without views. */
export function engagementText(reactions: number, views: number): string {
  return views === 0 ? '0' : ((reactions / views) * 100).toFixed(1);
}

/** Forwards per view in percent with two decimals; "0" without views. */
export function shareText(forwards: number, views: number): string {
  return views === 0 ? '0' : ((forwards / views) * 100).toFixed(2);
}

/** The synthetic 12-point growth curve ending at `views`. */
export function syntheticSpark(views: number): number[] {
  const out: number[] = [];
  for (let n = 1; n <= 12; n++) out.push(Math.round(views * Math.log10(1 + (9 * n) / 12)));
  return out;
}

/** Maps one raw post to a post record. */
export function mapPost(raw: RawPost, pinned: boolean, now: number = Date.now()): PostRecord {
  const views = count(raw.views);
  const forwards = count(raw.forwards);
  const reactions = count(raw.reactions);
  const rawId = count(raw.id);
  const record: PostRecord = {
    id: `p${rawId}`,
    rawId,
    time: relativeAge(raw.published_at, now),
    date: shortDate(raw.published_at),
    text: typeof raw.text === 'string' ? raw.text : '',
    media: raw.has_media ? 'image' : null,
    mediaPath: typeof raw.media_path === 'string' && raw.media_path ? raw.media_path : null,
    views,
    viewsDelta: '+0%',
    forwards,
    reactions,
    reactionsBreakdown: raw.reactions_breakdown ?? [],
    comments: 0,
    er: engagementText(reactions, views),
    sr: shareText(forwards, views),
    spark: syntheticSpark(views),
    pinned,
  };
  if (raw.published_at) record.fullDate = raw.published_at;
  return record;
}

/** Maps a list of raw posts; only the first is pinned when `pinFirst` is set. */
export function mapPosts(raws: unknown, pinFirst: boolean, now: number = Date.now()): PostRecord[] {
  if (!Array.isArray(raws)) return [];
  const out: PostRecord[] = [];
  for (const raw of raws) {
    if (raw && typeof raw === 'object') out.push(mapPost(raw as RawPost, pinFirst && out.length === 0, now));
  }
  return out;
}
