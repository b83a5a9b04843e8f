// The simulated Telegram backend: the engine's command set over a seeded
// world of public channels. Deterministic for a fixed KORVANE_SIM_SEED and
// KORVANE_SIM_NOW; with the real clock, posts appear and counts move.

import { simConfig, type Env, type SimConfig } from './config.cjs';
import { World, type RawPost, type SimChannel, type TopicShare } from './world.cjs';
import { CHANNELS } from './catalog.cjs';
import { largeCatalog } from './catalog_large.cjs';
import { drawLargeWorldPictures, hasLargeWorld, writeLargeWorld } from './large_world.cjs';
import { SimAuth, type StateStore } from './auth.cjs';
import { MediaWriter } from './media.cjs';
import { BackgroundPasses, type Notify } from './background.cjs';
import { failureFor } from './failures.cjs';
import { parseUsername } from '../handles.cjs';
import { checkApiCredentials } from '../credentials.cjs';
import { ENGINE_COMMANDS } from '../../shared/contract.js';

export const FOREGROUND = 200;
const DELTA_LIMIT = 200;

/** Typical time each command takes against Telegram, in ms. */
export const LATENCY = {
  auth_start: 450,
  auth_resend: 300,
  auth_code: 350,
  auth_password: 550,
  auth_qr_start: 250,
  auth_qr_poll: 0, // paced by the poll interval itself
  auth_qr_cancel: 30,
  auth_status: 120,
  sign_out: 200,
  preview_channel: 350,
  scan_channel: 650,
  refresh_channel: 300,
  cancel_background_scan: 0,
  get_message_stats: 160,
  content_topics: 220,
  get_post: 60,
};

/** A command of the simulated Telegram. */
export type SimCommand = keyof typeof LATENCY;

/** Which commands are sent with the app's credentials and need a signed-in account: the engine's one table. */
const RULES: Readonly<Record<string, { credentials: boolean; session: boolean }>> = ENGINE_COMMANDS;

function compact(n: number): string {
  if (n >= 1e6) return `${(n / 1e6).toFixed(2)}M`;
  if (n >= 1e3) return `${(n / 1e3).toFixed(1)}k`;
  return String(Math.round(n));
}

function positiveInt(v: unknown): number | null {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isSafeInteger(n) && n > 0 ? n : null;
}

/** A command's arguments as the page sends them: anything may be missing or of the wrong type. */
export type Args = Record<string, unknown>;

/** What every command handler gets besides its arguments. */
export interface CommandContext {
  notify: Notify;
}

export interface SimBackendOptions {
  env?: Env;
  store?: StateStore | null;
  /** Where post pictures are written; none are without it. */
  mediaDir?: string | null;
  /** The data folder, where the large world is made on first start. */
  appDir?: string;
  log?: (msg: string) => void;
}

export class SimBackend {
  readonly config: SimConfig;
  readonly world: World;
  readonly auth: SimAuth;
  private readonly log: (msg: string) => void;
  private readonly sleep: (ms: number) => Promise<void>;
  private readonly media: MediaWriter;
  private readonly passes: BackgroundPasses;

  constructor({ env = process.env, store, mediaDir, appDir, log = () => {} }: SimBackendOptions) {
    this.config = simConfig(env);
    this.log = log;
    const large = this.config.world === 'large';
    this.world = new World(this.config.seed, large ? largeCatalog(this.config.seed) : CHANNELS);
    // Made before the first request is read, so the page's first reads of
    // the store already find the channel list and caches.
    if (large && appDir && !hasLargeWorld(appDir, this.config.seed)) {
      const started = Date.now();
      const now = this.config.now();
      const made = writeLargeWorld(appDir, { seed: this.config.seed, now, log });
      log(`sim: made the large world: ${made.handles.length} channels, ${made.posts} posts in ${Date.now() - started} ms`);
      if (mediaDir) void drawLargeWorldPictures(made.channels, now, mediaDir, log);
    }
    this.sleep = (ms) => (ms > 0 ? new Promise<void>((r) => setTimeout(r, ms)) : Promise.resolve());
    this.auth = new SimAuth({ config: this.config, store, sleep: this.sleep, log });
    this.media = new MediaWriter(mediaDir, log);
    this.passes = new BackgroundPasses({ batchMs: this.config.batchMs, now: this.config.now, media: this.media, log });
  }

  get commands(): string[] {
    return Object.keys(LATENCY);
  }

  has(command: string): command is SimCommand {
    return Object.prototype.hasOwnProperty.call(LATENCY, command);
  }

  async execute(command: string, args: Args, ctx: CommandContext = { notify() {} }): Promise<unknown> {
    if (!this.has(command)) throw new Error(`unknown command: ${command}`);
    // A command missing from the table is held to the strictest rules.
    const rules = RULES[command] ?? { credentials: true, session: true };
    if (rules.credentials) checkApiCredentials(args);
    await this.sleep(this.config.latencyMs ?? LATENCY[command]);
    // Whether the account is signed in is known only once the saved session is read.
    if (command !== 'cancel_background_scan') await this.auth.load();
    if (rules.session && !this.auth.authorized) {
      throw new Error('AUTH_KEY_UNREGISTERED: The key is not registered in the system; sign in first');
    }
    return this[command](args, ctx);
  }

  shutdown(): void {
    this.passes.cancelAll(null, true);
  }

  // --- sign-in -----------------------------------------------------------

  auth_start(args: Args) {
    return this.auth.start(args);
  }

  auth_resend() {
    return this.auth.resend();
  }

  auth_code(args: Args) {
    return this.auth.code(args);
  }

  auth_password(args: Args) {
    return this.auth.password(args);
  }

  auth_qr_start() {
    return this.auth.qrStart();
  }

  auth_qr_poll() {
    return this.auth.qrPoll();
  }

  auth_qr_cancel() {
    return this.auth.qrCancel();
  }

  auth_status() {
    return this.auth.status();
  }

  sign_out() {
    this.passes.cancelAll();
    return this.auth.signOut();
  }

  // --- channels ----------------------------------------------------------

  /** The channel behind a typed username, or Telegram's error for it. */
  private channelFor(input: unknown, request: string): SimChannel {
    const name = parseUsername(input);
    if (!name) throw new Error(`USERNAME_INVALID: Nobody is using this username, or the username is unacceptable (caused by ${request})`);
    const failure = failureFor(name, request);
    if (failure) throw new Error(failure);
    const ch = this.world.channel(name);
    if (!ch) throw new Error(`USERNAME_NOT_OCCUPIED: Cannot find any entity corresponding to "${name}" (caused by ${request})`);
    return ch;
  }

  private channelFields(ch: SimChannel, now: number) {
    return {
      handle: `@${ch.handle}`,
      channel_title: ch.def.title,
      subscribers_count: ch.subsAt(now),
      can_view_stats: ch.def.admin,
      stats_dc: ch.def.admin ? 2 : null,
    };
  }

  preview_channel({ username }: Args) {
    const ch = this.channelFor(username, 'ResolveUsernameRequest');
    const now = this.config.now();
    const n = ch.count(now);
    const subs = ch.subsAt(now);
    const recent: number[] = [];
    for (let i = Math.max(0, n - 50); i < n; i++) recent.push(ch.post(i, now).views);
    const avg = recent.length ? recent.reduce((a, b) => a + b, 0) / recent.length : 0;
    return {
      status: 'success',
      handle: `@${ch.handle}`,
      name: ch.def.title,
      subs,
      description: ch.def.description,
      posts: n,
      avgViews: compact(avg),
      er: `${subs ? ((avg / subs) * 100).toFixed(1) : '0.0'}%`,
      can_view_stats: ch.def.admin,
    };
  }

  async scan_channel({ username, offset_id }: Args, ctx: CommandContext) {
    const ch = this.channelFor(username, 'GetHistoryRequest');
    const now = this.config.now();
    const n = ch.count(now);
    const offset = positiveInt(offset_id);
    const indices: number[] = [];
    let pinnedIndex = -1;
    if (offset) {
      // A page of history below a message id; no pinned post and no background pass.
      for (let i = n - 1; i >= 0 && indices.length < FOREGROUND; i--) if (ch.ids[i] < offset) indices.push(i);
    } else {
      pinnedIndex = ch.indexOf(ch.pinnedId, now);
      if (pinnedIndex >= 0) indices.push(pinnedIndex);
      for (let i = n - 1; i >= 0 && indices.length < FOREGROUND; i--) if (i !== pinnedIndex) indices.push(i);
    }
    const posts = indices.map((i) => ch.post(i, now));
    await this.media.ensurePosts(ch, posts);
    const result: Record<string, unknown> = { status: 'success', ...this.channelFields(ch, now), posts, total_posts: n, pinned_id: pinnedIndex >= 0 ? ch.ids[pinnedIndex] : null };
    if (!offset) {
      const newest = indices.filter((i) => i !== pinnedIndex);
      const below = newest.length ? newest[newest.length - 1] : 0;
      result.background = this.passes.start(ch, below, pinnedIndex, ctx.notify);
    }
    return result;
  }

  cancel_background_scan() {
    return { status: 'cancelled', cancelled: this.passes.cancelAll() };
  }

  async refresh_channel({ username, since_id, ids }: Args) {
    const ch = this.channelFor(username, 'GetMessagesRequest');
    const now = this.config.now();
    const n = ch.count(now);
    const refreshed: RawPost[] = [];
    if (Array.isArray(ids)) {
      const seen = new Set<number>();
      for (const raw of ids) {
        const id = positiveInt(raw);
        if (!id || seen.has(id)) continue;
        seen.add(id);
        const i = ch.indexOf(id, now);
        if (i >= 0) refreshed.push(ch.post(i, now));
      }
    }
    const delta: RawPost[] = [];
    const since = positiveInt(since_id);
    if (since) for (let i = n - 1; i >= 0 && ch.ids[i] > since && delta.length < DELTA_LIMIT; i--) delta.push(ch.post(i, now));
    await this.media.ensurePosts(ch, [...refreshed, ...delta]);
    return { status: 'success', ...this.channelFields(ch, now), refreshed_posts: refreshed, delta_posts: delta };
  }

  get_message_stats({ username, msg_id }: Args) {
    const ch = this.channelFor(username, 'GetMessageStatsRequest');
    const id = positiveInt(msg_id);
    if (!ch.def.admin) return { available: false, points: [], reason: 'CHAT_ADMIN_REQUIRED' };
    const now = this.config.now();
    const i = id ? ch.indexOf(id, now) : -1;
    if (i < 0) return { available: false, points: [], reason: 'MESSAGE_ID_INVALID' };
    const { points, spanMs } = ch.viewCurve(i, now);
    return { available: true, msg_id: id, points, published_at: new Date(ch.times[i]).toISOString(), span_ms: spanMs };
  }

  content_topics({ handles }: Args) {
    const now = this.config.now();
    const profiles: Record<string, TopicShare[]> = {};
    for (const h of Array.isArray(handles) ? handles : []) {
      const name = parseUsername(h);
      if (!name) continue;
      const ch = failureFor(name, '') ? null : this.world.channel(name);
      profiles[`@${name}`] = ch ? ch.topicProfile(now) : [];
    }
    return { status: 'success', profiles };
  }

  async get_post({ handle, raw_id }: Args) {
    const ch = this.channelFor(handle, 'GetMessagesRequest');
    const now = this.config.now();
    const id = positiveInt(raw_id);
    const i = id ? ch.indexOf(id, now) : -1;
    if (i < 0) throw new Error('MESSAGE_ID_INVALID: The message does not exist (caused by GetMessagesRequest)');
    const post = ch.post(i, now);
    await this.media.ensurePosts(ch, [post]);
    return { status: 'success', handle: `@${ch.handle}`, ...post };
  }
}
