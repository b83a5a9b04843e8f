'use strict';
// The simulated Telegram backend: the engine's command set over a seeded
// world of public channels. Deterministic for a fixed KORVANE_SIM_SEED and
// KORVANE_SIM_NOW; with the real clock, posts appear and counts move.

const { simConfig } = require('./config.cjs');
const { World } = require('./world.cjs');
const { SimAuth } = require('./auth.cjs');
const { MediaWriter } = require('./media.cjs');
const { BackgroundPasses } = require('./background.cjs');
const { failureFor } = require('./failures.cjs');
const { parseUsername } = require('../handles.cjs');
const { checkApiCredentials } = require('../credentials.cjs');

const FOREGROUND = 200;
const DELTA_LIMIT = 200;

/** Typical time each command takes against Telegram, in ms. */
const LATENCY = {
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

/** Commands that need a signed-in account. */
const { commandsWhere } = require('../../shared/contract.js');
const NEEDS_SESSION = commandsWhere('session');
/** Commands that are not sent with the app's API credentials. */
const NO_CREDENTIALS = commandsWhere('credentials', false);

function compact(n) {
  if (n >= 1e6) return `${(n / 1e6).toFixed(2)}M`;
  if (n >= 1e3) return `${(n / 1e3).toFixed(1)}k`;
  return String(Math.round(n));
}

function positiveInt(v) {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

class SimBackend {
  constructor({ env = process.env, store, mediaDir, log = () => {} }) {
    this.config = simConfig(env);
    this.log = log;
    this.world = new World(this.config.seed);
    this.sleep = (ms) => (ms > 0 ? new Promise((r) => setTimeout(r, ms)) : Promise.resolve());
    this.auth = new SimAuth({ config: this.config, store, sleep: this.sleep, log });
    this.media = new MediaWriter(mediaDir, log);
    this.passes = new BackgroundPasses({ batchMs: this.config.batchMs, now: this.config.now, media: this.media, log });
  }

  get commands() {
    return Object.keys(LATENCY);
  }

  has(command) {
    return Object.prototype.hasOwnProperty.call(LATENCY, command);
  }

  async execute(command, args, ctx = { notify() {} }) {
    if (!this.has(command)) throw new Error(`unknown command: ${command}`);
    if (!NO_CREDENTIALS.has(command)) checkApiCredentials(args);
    await this.sleep(this.config.latencyMs ?? LATENCY[command]);
    // Whether the account is signed in is known only once the saved session is read.
    if (command !== 'cancel_background_scan') await this.auth.load();
    if (NEEDS_SESSION.has(command) && !this.auth.authorized) {
      throw new Error('AUTH_KEY_UNREGISTERED: The key is not registered in the system; sign in first');
    }
    return this[command](args, ctx);
  }

  shutdown() {
    this.passes.cancelAll(null, true);
  }

  // --- sign-in -----------------------------------------------------------

  auth_start(args) {
    return this.auth.start(args);
  }

  auth_resend() {
    return this.auth.resend();
  }

  auth_code(args) {
    return this.auth.code(args);
  }

  auth_password(args) {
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
  channelFor(input, request) {
    const name = parseUsername(input);
    if (!name) throw new Error(`USERNAME_INVALID: Nobody is using this username, or the username is unacceptable (caused by ${request})`);
    const failure = failureFor(name, request);
    if (failure) throw new Error(failure);
    const ch = this.world.channel(name);
    if (!ch) throw new Error(`USERNAME_NOT_OCCUPIED: Cannot find any entity corresponding to "${name}" (caused by ${request})`);
    return ch;
  }

  channelFields(ch, now) {
    return {
      handle: `@${ch.handle}`,
      channel_title: ch.def.title,
      subscribers_count: ch.subsAt(now),
      can_view_stats: ch.def.admin,
      stats_dc: ch.def.admin ? 2 : null,
    };
  }

  preview_channel({ username }) {
    const ch = this.channelFor(username, 'ResolveUsernameRequest');
    const now = this.config.now();
    const n = ch.count(now);
    const subs = ch.subsAt(now);
    const recent = [];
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

  async scan_channel({ username, offset_id }, ctx) {
    const ch = this.channelFor(username, 'GetHistoryRequest');
    const now = this.config.now();
    const n = ch.count(now);
    const offset = positiveInt(offset_id);
    const indices = [];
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
    const result = { status: 'success', ...this.channelFields(ch, now), posts, total_posts: n, pinned_id: pinnedIndex >= 0 ? ch.ids[pinnedIndex] : null };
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

  async refresh_channel({ username, since_id, ids }) {
    const ch = this.channelFor(username, 'GetMessagesRequest');
    const now = this.config.now();
    const n = ch.count(now);
    const refreshed = [];
    if (Array.isArray(ids)) {
      const seen = new Set();
      for (const raw of ids) {
        const id = positiveInt(raw);
        if (!id || seen.has(id)) continue;
        seen.add(id);
        const i = ch.indexOf(id, now);
        if (i >= 0) refreshed.push(ch.post(i, now));
      }
    }
    const delta = [];
    const since = positiveInt(since_id);
    if (since) for (let i = n - 1; i >= 0 && ch.ids[i] > since && delta.length < DELTA_LIMIT; i--) delta.push(ch.post(i, now));
    await this.media.ensurePosts(ch, [...refreshed, ...delta]);
    return { status: 'success', ...this.channelFields(ch, now), refreshed_posts: refreshed, delta_posts: delta };
  }

  get_message_stats({ username, msg_id }) {
    const ch = this.channelFor(username, 'GetMessageStatsRequest');
    const id = positiveInt(msg_id);
    if (!ch.def.admin) return { available: false, points: [], reason: 'CHAT_ADMIN_REQUIRED' };
    const now = this.config.now();
    const i = id ? ch.indexOf(id, now) : -1;
    if (i < 0) return { available: false, points: [], reason: 'MESSAGE_ID_INVALID' };
    const { points, spanMs } = ch.viewCurve(i, now);
    return { available: true, msg_id: id, points, published_at: new Date(ch.times[i]).toISOString(), span_ms: spanMs };
  }

  content_topics({ handles }) {
    const now = this.config.now();
    const profiles = {};
    for (const h of Array.isArray(handles) ? handles : []) {
      const name = parseUsername(h);
      if (!name) continue;
      const ch = failureFor(name, '') ? null : this.world.channel(name);
      profiles[`@${name}`] = ch ? ch.topicProfile(now) : [];
    }
    return { status: 'success', profiles };
  }

  async get_post({ handle, raw_id }) {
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

module.exports = { SimBackend, LATENCY, FOREGROUND };
