// The simulated channels over time. Everything is derived from the seed: the
// posting schedule (day by day, busiest in each channel's local daytime),
// message ids, texts, and the counters, which are a function of a post's age
// so that they grow as the clock moves. Nothing is stored.

import { CHANNELS, VOICE, type ChannelDef, type TopicDef } from './catalog.cjs';
import { rng, type Rng } from './random.cjs';
import { simLinks, type SimSource } from './links.cjs';
import { textLinks, type ForwardOrigin } from '../links/extract.cjs';

/** The catalogue's channels as forward origins and mentions name them. */
const PEERS: SimSource[] = CHANNELS.map((c, i) => ({ handle: c.handle, title: c.title, channel_id: String(1800000000 + i), idBase: c.idBase }));

export const HOUR = 3_600_000;
export const DAY = 86_400_000;
/** The date the catalogue's figures describe. */
export const ANCHOR = Date.UTC(2026, 10, 1);
/** Relative posting activity by local hour. */
const ACTIVITY = [0.2, 0.1, 0, 0, 0, 0.1, 0.6, 1.5, 3, 4.5, 5, 4.5, 4, 4.5, 4, 3.5, 3.5, 4, 5, 5.5, 5, 3.5, 2, 0.8];
const WEEKEND = 0.6;

function round(x: number): number {
  return Math.round(x);
}

/** One reaction emoji and how many gave it. */
export interface ReactionCount {
  emoji: string;
  count: number;
}

/** A post as the engine's commands report it. */
export interface RawPost {
  id: number;
  published_at: string;
  text: string;
  has_media: boolean;
  /** Relative to the media folder, or null without a picture. */
  media_path: string | null;
  views: number;
  forwards: number;
  reactions: number;
  reactions_breakdown: ReactionCount[];
  forward_from: ForwardOrigin | null;
  mentions: string[];
  link_domains: string[];
}

/** A channel's weight on one of its topics. */
export interface TopicShare {
  id: string;
  name: string;
  weight: number;
}

/** What never changes about a post. */
interface PostAttributes {
  id: number;
  topic: TopicDef;
  pinned: boolean;
  hasMedia: boolean;
  text: string;
  viewsScale: number;
  shareScale: number;
  reactScale: number;
  mix: number[];
  forwardFrom: ForwardOrigin | null;
  mentions: string[];
  link_domains: string[];
}

export class SimChannel {
  readonly def: ChannelDef;
  readonly seed: string;
  readonly handle: string;
  /** Publication times (ms) of every post scheduled so far, oldest first. */
  readonly times: number[] = [];
  /** Message ids matching `times`. */
  readonly ids: number[] = [];
  readonly pinnedId: number;
  private readonly startDay: number;
  private nextDay: number;
  private nextId: number;
  private readonly attrs = new Map<number, PostAttributes>();
  private readonly phase: number;

  constructor(def: ChannelDef, seed: string) {
    this.def = def;
    this.seed = seed;
    this.handle = def.handle;
    const perDay = def.cadence * (5 + 2 * WEEKEND) / 7;
    this.startDay = Math.floor(ANCHOR / DAY) - Math.round(def.history / perDay);
    this.nextDay = this.startDay;
    this.nextId = def.idBase;
    const r = rng(seed, def.handle, 'channel');
    this.phase = r.next() * 2 * Math.PI;
    // The pinned post is an older one, fixed by the seed.
    this.ensure(ANCHOR);
    this.pinnedId = this.ids[Math.floor(this.ids.length * (0.55 + 0.35 * r.next()))];
  }

  /** Extends the schedule to cover every post published up to `now`. */
  ensure(now: number): void {
    const lastDay = Math.floor((now + 14 * HOUR) / DAY);
    const { def } = this;
    while (this.nextDay <= lastDay) {
      const d = this.nextDay++;
      const r = rng(this.seed, def.handle, 'day', d);
      const weekday = (new Date(d * DAY).getUTCDay() + 6) % 7;
      const expected = def.cadence * (weekday >= 5 ? WEEKEND : 1) * (0.55 + 0.9 * r.next());
      const n = Math.floor(expected) + (r.next() < expected % 1 ? 1 : 0);
      const secs: number[] = [];
      for (let i = 0; i < n; i++) secs.push(r.weighted(ACTIVITY) * 3600 + r.int(0, 3599));
      secs.sort((a, b) => a - b);
      let prev = -1;
      for (let s of secs) {
        if (s <= prev) s = prev + 1;
        prev = s;
        this.times.push(d * DAY - def.tz * HOUR + s * 1000);
        this.ids.push(this.nextId);
        // Service messages and deleted posts leave gaps in the ids.
        this.nextId += r.next() < 0.04 ? r.int(2, 4) : 1;
      }
    }
  }

  /** Number of posts published at or before `now`. */
  count(now: number): number {
    this.ensure(now);
    let lo = 0;
    let hi = this.times.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.times[mid] <= now) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  /** Index of the post with message id `id` published by `now`, or -1. */
  indexOf(id: number, now: number): number {
    const n = this.count(now);
    let lo = 0;
    let hi = n - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (this.ids[mid] === id) return mid;
      if (this.ids[mid] < id) lo = mid + 1;
      else hi = mid - 1;
    }
    return -1;
  }

  /** Subscriber count at time `t`: a trend, a slow wave and hourly jitter. */
  subsAt(t: number): number {
    const { def } = this;
    const days = (t - ANCHOR) / DAY;
    const hourly = rng(this.seed, def.handle, 'subs', Math.floor(t / HOUR)).next();
    return round(def.subs * Math.exp(def.growth * days) * (1 + 0.004 * Math.sin((2 * Math.PI * days) / 11 + this.phase)) * (1 + 0.0016 * (hourly - 0.5)));
  }

  /** What never changes about a post: topic, text, media and its counters' scale. */
  attributes(index: number): PostAttributes {
    const id = this.ids[index];
    let a = this.attrs.get(id);
    if (a) return a;
    const { def } = this;
    const r = rng(this.seed, def.handle, 'post', id);
    const topic = def.topics[r.weighted(def.topics.map((t) => t.weight))];
    const pinned = id === this.pinnedId;
    const hasMedia = !pinned && r.chance(def.media);
    const hasLink = r.chance(def.links);
    const links = pinned ? { forward_from: null, line: '' } : simLinks(this.seed, def.handle, id, PEERS, this.times[index]);
    let text = pinned ? def.pinnedText || `📌 ${def.description}` : this.compose(r, topic, hasMedia, hasLink, id);
    if (links.line) text = text ? `${text}\n\n${links.line}` : links.line;
    a = {
      id,
      topic,
      pinned,
      hasMedia,
      text,
      forwardFrom: links.forward_from,
      ...textLinks(text, [], `@${def.handle}`),
      viewsScale: r.lognormal(0.45) * topic.mult * (hasMedia ? 1.1 : 1) * (pinned ? 1.8 : 1),
      shareScale: r.lognormal(0.75),
      reactScale: r.lognormal(0.5),
      mix: def.emoji.map(([, w]) => w * r.lognormal(0.35)),
    };
    this.attrs.set(id, a);
    return a;
  }

  private compose(r: Rng, topic: TopicDef, hasMedia: boolean, hasLink: boolean, id: number): string {
    const { def } = this;
    if (hasMedia && r.chance(0.08)) return '';
    const voice = VOICE[def.lang];
    const fill = (line: string): string =>
      line.replace(/\{(\w+)\}/g, (_, k: string) => {
        if (k === 'n') return String(r.int(2, 48));
        if (k === 'pct') return String(r.int(3, 68));
        if (k === 'd') return String(r.int(1, 9));
        if (k === 'h') return String(r.int(8, 21));
        if (k === 'mm') return r.pick(['00', '15', '30', '45']);
        return r.pick(def.fill[k] || ['']);
      });
    const count = r.weighted([5, 3, 1]) + 1;
    const pool = topic.lines.slice();
    const sentences: string[] = [];
    for (let i = 0; i < count && pool.length; i++) sentences.push(capitalise(fill(pool.splice(r.int(0, pool.length - 1), 1)[0])));
    const paragraphs = [r.pick(voice.openers) + sentences.join(' ')];
    if (r.chance(0.3)) paragraphs.push(r.pick(voice.more));
    const closer = r.pick(voice.closers);
    if (closer) paragraphs.push(closer);
    if (hasLink) {
      if (r.chance(0.2)) {
        const other = CHANNELS[r.int(0, CHANNELS.length - 1)];
        paragraphs.push(`t.me/${other.handle}/${other.idBase + r.int(100, 900)}`);
      } else {
        paragraphs.push(`https://${def.site}/${topic.id}/${id.toString(36)}${r.int(100, 999)}`);
      }
    }
    if (r.chance(0.25)) paragraphs.push(`#${topic.id}`);
    return paragraphs.join('\n\n');
  }

  /** Forgets the attributes made so far (they are made again when asked): for a pass over every post. */
  forgetPosts(): void {
    this.attrs.clear();
  }

  /** Final view count a post tends to (before its age is applied). */
  reachOf(index: number, a: PostAttributes): number {
    return Math.max(40, this.subsAt(this.times[index]) * this.def.reach * a.viewsScale);
  }

  /** The post at `index` as the engine reports it at time `now`. */
  post(index: number, now: number): RawPost {
    const a = this.attributes(index);
    const t = this.times[index];
    const age = Math.max(0, now - t);
    const grown = age <= 0 ? 0 : 1 - 0.72 * Math.exp(-age / (6 * HOUR)) - 0.28 * Math.exp(-age / (6 * DAY));
    const lagged = age <= 0 ? 0 : 1 - Math.exp(-age / (10 * HOUR));
    const views = Math.max(age > 0 ? 1 : 0, round(this.reachOf(index, a) * grown));
    const forwards = round(views * this.def.sr * a.shareScale * lagged);
    const reactions = round(views * this.def.er * a.reactScale * lagged);
    return {
      id: a.id,
      published_at: new Date(t).toISOString(),
      text: a.text,
      has_media: a.hasMedia,
      media_path: a.hasMedia ? mediaPathOf(this.handle, a.id) : null,
      views,
      forwards,
      reactions,
      reactions_breakdown: breakdown(reactions, this.def.emoji, a.mix),
      forward_from: a.forwardFrom,
      mentions: a.mentions,
      link_domains: a.link_domains,
    };
  }

  /**
   * Cumulative views over the post's first two weeks (or its life so far),
   * sampled densely at first, where the curve bends, and sparsely later.
   */
  viewCurve(index: number, now: number, points = 24): { points: number[]; spanMs: number } {
    const a = this.attributes(index);
    const span = Math.min(Math.max(0, now - this.times[index]), 14 * DAY);
    const reach = this.reachOf(index, a);
    const out: number[] = [];
    for (let i = 1; i <= points; i++) {
      const x = span * (i / points) ** 2;
      const g = x <= 0 ? 0 : 1 - 0.72 * Math.exp(-x / (6 * HOUR)) - 0.28 * Math.exp(-x / (6 * DAY));
      out.push(Math.max(x > 0 ? 1 : 0, round(reach * g)));
    }
    return { points: out, spanMs: span };
  }

  /** Topic weights over the channel's recent posts, main topic first. */
  topicProfile(now: number, recent = 300): TopicShare[] {
    const n = this.count(now);
    const counts = new Map<TopicDef, number>();
    let total = 0;
    for (let i = Math.max(0, n - recent); i < n; i++) {
      const { topic } = this.attributes(i);
      counts.set(topic, (counts.get(topic) || 0) + 1);
      total++;
    }
    return [...counts]
      .map(([topic, c]) => ({ id: topic.id, name: topic.name, weight: Math.round((c / total) * 100) / 100 }))
      .filter((t) => t.weight >= 0.03)
      .sort((x, y) => y.weight - x.weight);
  }
}

function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** Media of a post, relative to the media folder. Handles and ids are plain, so the path cannot escape it. */
export function mediaPathOf(handle: string, id: number): string {
  return `sim/${handle}/${id}.png`;
}

/** Splits a reaction total over the channel's emoji, summing exactly to it. */
export function breakdown(total: number, emoji: ChannelDef['emoji'], mix: readonly number[]): ReactionCount[] {
  if (total <= 0) return [];
  const sum = mix.reduce((x, y) => x + y, 0);
  const exact = mix.map((w) => (total * w) / sum);
  const counts = exact.map(Math.floor);
  let left = total - counts.reduce((x, y) => x + y, 0);
  const order = exact.map((x, i) => [x - Math.floor(x), i]).sort((p, q) => q[0] - p[0]);
  for (let k = 0; left > 0; k++, left--) counts[order[k % order.length][1]]++;
  return emoji
    .map(([e], i): ReactionCount => ({ emoji: e, count: counts[i] }))
    .filter((x) => x.count > 0)
    .sort((x, y) => y.count - x.count);
}

/** Every simulated channel of one seed, made on first use. */
export class World {
  readonly seed: string;
  /** The channels there are: the catalogue's, or the large world's. */
  readonly catalog: readonly ChannelDef[];
  private readonly channels = new Map<string, SimChannel>();

  constructor(seed: string | number, catalog: readonly ChannelDef[] = CHANNELS) {
    this.seed = String(seed);
    this.catalog = catalog;
  }

  /** The channel with this plain lower-case username, or null. */
  channel(name: string): SimChannel | null {
    let ch = this.channels.get(name);
    if (ch) return ch;
    const def = this.catalog.find((c) => c.handle === name);
    if (!def) return null;
    ch = new SimChannel(def, this.seed);
    this.channels.set(name, ch);
    return ch;
  }
}
