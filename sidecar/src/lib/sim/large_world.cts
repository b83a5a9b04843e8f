// The large simulated world made up front: a returning user who tracks the
// large catalogue's 100 channels, every post of them archived, the page's
// channel list and post caches stored as the page would have left them, and
// (unless asked otherwise) signed in to the simulated Telegram. Made in one
// archive transaction through the archive's own write path, in seconds rather
// than through thousands of scans. KORVANE_SIM_WORLD=large makes it in the
// application data folder on the engine's first start there; benchmarks and
// tests call buildLargeWorld on a folder of their own.

import path from 'node:path';
import { Archive } from '../archive.cjs';
import { Store } from '../store.cjs';
import { mapPosts } from '../../shared/posts.js';
import type { JsonValue, RawPost as ContractRawPost } from '../../shared/contract.js';
import { largeCatalog } from './catalog_large.cjs';
import { DAY, SimChannel, type RawPost } from './world.cjs';
import { MediaWriter } from './media.cjs';
import { SESSION_KEY, simUser } from './auth.cjs';
import type { ChannelDef } from './catalog.cjs';

/** The engine record that says which world a data folder holds. */
export const WORLD_KEY = 'sim.world';
/** Posts of a channel the page's post cache keeps. */
const CACHE_POSTS = 500;
/** Posts per archive batch (one read of a channel, as a background pass would bring). */
const BATCH = 1000;
/** Newest posts per channel whose pictures are drawn (what a feed shows first). */
const PICTURED = 30;
/** The account the large world is signed in as, with the app credentials the tests use. */
export const LARGE_WORLD_ACCOUNT = { apiId: '2040', apiHash: 'b18441a1ff607e10a989891a5462e627', phone: '+15550100101' } as const;

export interface LargeWorldOptions {
  /** Seed of the world; the engine's KORVANE_SIM_SEED. */
  seed?: string;
  /** "Now" in ms: posts up to then are archived and cached. */
  now?: number;
  /** Also stores a signed-in session (default true). */
  signedIn?: boolean;
  /** Only the first this many channels of the large catalogue (tests); all 100 by default. */
  channels?: number;
  /** Where pictures go (the media folder); none are drawn without it. */
  mediaDir?: string | null;
  log?: (msg: string) => void;
}

/** What was made. */
export interface LargeWorldSummary {
  /** Canonical handles of the channels, in the channel list's order. */
  handles: string[];
  /** Posts archived. */
  posts: number;
}

/** The record of which world a folder holds. */
function worldRecord(seed: string): { world: 'large'; seed: string } {
  return { world: 'large', seed };
}

/** Whether `dir` already holds the large world of `seed`. */
export function hasLargeWorld(dir: string, seed: string): boolean {
  const store = new Store(dir);
  try {
    const rec = store.getState(WORLD_KEY) as { world?: unknown; seed?: unknown } | null;
    return !!rec && rec.world === 'large' && rec.seed === seed;
  } finally {
    store.close();
  }
}

/** Subscriber samples of the last 30 days, a day apart, as the page's channel list keeps them. */
function subsHistory(ch: SimChannel, now: number): [number, number][] {
  const out: [number, number][] = [];
  for (let d = 30; d >= 1; d--) out.push([now - d * DAY, ch.subsAt(now - d * DAY)]);
  out.push([now, ch.subsAt(now)]);
  return out;
}

/** The reads of one channel: every post, oldest first, in batches; the first carries the channel's figures. */
function* channelReads(ch: SimChannel, now: number, n: number): Generator<{ handle: string; channel: { name: string; subs: number } | null; posts: RawPost[] }> {
  for (let at = 0; at < n; at += BATCH) {
    const posts: RawPost[] = [];
    for (let i = at; i < Math.min(n, at + BATCH); i++) posts.push(ch.post(i, now));
    yield { handle: `@${ch.handle}`, channel: at === 0 ? { name: ch.def.title, subs: ch.subsAt(now) } : null, posts };
  }
  // Every post's attributes would otherwise stay in memory, 100 channels' worth.
  ch.forgetPosts();
}

/**
 * Writes the large world's archive and the page's keys into `dir` (sync):
 * every post of the 100 channels in one transaction, then the channel list,
 * each channel's post cache and, when asked, the signed-in session.
 */
export function writeLargeWorld(
  dir: string,
  { seed = 'korvane', now = Date.now(), signedIn = true, channels: only, log = () => {} }: LargeWorldOptions = {},
): LargeWorldSummary & { channels: SimChannel[] } {
  const defs: ChannelDef[] = largeCatalog(seed).slice(0, only ?? undefined);
  const channels = defs.map((def) => new SimChannel(def, seed));
  const counts = channels.map((ch) => ch.count(now));
  const archive = new Archive(dir, { log, now: () => now });
  try {
    archive.recordMany(
      (function* reads() {
        for (let c = 0; c < channels.length; c++) yield* channelReads(channels[c], now, counts[c]);
      })(),
    );
  } finally {
    archive.close();
  }
  const store = new Store(dir, { log });
  try {
    const list: JsonValue[] = [];
    const write = store.db.transaction(() => {
      for (let c = 0; c < channels.length; c++) {
        const ch = channels[c];
        const n = counts[c];
        const subs = ch.subsAt(now);
        list.push({ handle: `@${ch.handle}`, name: ch.def.title, subs, delta: '+0', unread: 0, subsHistory: subsHistory(ch, now) });
        // The page's cache after a scan: the pinned post first, then the newest.
        const pinned = ch.indexOf(ch.pinnedId, now);
        const raws: RawPost[] = pinned >= 0 ? [ch.post(pinned, now)] : [];
        for (let i = n - 1; i >= 0 && raws.length < CACHE_POSTS; i--) if (i !== pinned) raws.push(ch.post(i, now));
        const cache = {
          posts: mapPosts(raws as unknown as ContractRawPost[], pinned >= 0, now),
          stats: { subscribers_count: subs, channel_title: ch.def.title, can_view_stats: ch.def.admin, stats_dc: ch.def.admin ? 2 : null },
          timestamp: now,
        };
        store.set(`scan:@${ch.handle}`, cache as unknown as JsonValue);
      }
      store.set('channels', list);
      if (signedIn) {
        store.set('telegramAuth', { ...LARGE_WORLD_ACCOUNT, authorized: true });
        store.setState(SESSION_KEY, { user: simUser(seed, LARGE_WORLD_ACCOUNT.phone.slice(1)), since: new Date(now).toISOString() } as unknown as JsonValue);
      }
      store.setState(WORLD_KEY, worldRecord(seed));
    });
    write();
  } finally {
    store.close();
  }
  return { handles: channels.map((ch) => `@${ch.handle}`), posts: counts.reduce((a, b) => a + b, 0), channels };
}

/** Draws the pictures of each channel's newest posts into `mediaDir`. */
export async function drawLargeWorldPictures(channels: readonly SimChannel[], now: number, mediaDir: string, log: (msg: string) => void = () => {}): Promise<void> {
  const media = new MediaWriter(mediaDir, log);
  for (const ch of channels) {
    const n = ch.count(now);
    const posts: RawPost[] = [];
    for (let i = n - 1; i >= Math.max(0, n - PICTURED); i--) posts.push(ch.post(i, now));
    await media.ensurePosts(ch, posts);
  }
}

/**
 * Makes the large world in the data folder `dir`: archive, page keys and
 * pictures (in `<dir>/media` unless `mediaDir` says otherwise; null: none).
 */
export async function buildLargeWorld(dir: string, options: LargeWorldOptions = {}): Promise<LargeWorldSummary> {
  const now = options.now ?? Date.now();
  const { channels, ...summary } = writeLargeWorld(dir, { ...options, now });
  const mediaDir = options.mediaDir === undefined ? path.join(dir, 'media') : options.mediaDir;
  if (mediaDir) await drawLargeWorldPictures(channels, now, mediaDir, options.log);
  return summary;
}
