'use strict';
// The Telegram backend: the engine's command set over MTProto (@mtcute).
// Sign-in by code, cloud password and QR login; channel scans with a
// background pass over older posts; per-post statistics; thumbnails.
// Failure texts begin with Telegram's error name (errors.cjs). Every request
// goes through one request budget (budget.cjs) and a time limit, so a missing
// network gives a readable "Cannot connect to Telegram" text, not a hang.

const { parseUsername } = require('../handles.cjs');
const { checkApiCredentials } = require('../credentials.cjs');
const { makeClient } = require('./client.cjs');
const { RequestBudget } = require('./budget.cjs');
const { rawPost, mediaOf } = require('./posts.cjs');
const { Thumbnails } = require('./media.cjs');
const { failureText, floodSeconds, sessionGone, isRpcError, rpcName, textError } = require('./errors.cjs');
const { topicProfile } = require('./topics.cjs');
const clock = require('./clock.cjs');

const SESSION_KEY = 'telegram.session';
const FOREGROUND = 200;
const PAGE = 100;
const CAP = 5000;
const DELTA_LIMIT = 200;
/** Longest FLOOD_WAIT a background pass sleeps through; a longer one ends it. */
const MAX_PASS_WAIT_S = 60;
const FULL_TTL_MS = 60_000;
/** The request budget: bursts of 30, then 5 requests a second (docs/telegram.md). */
const BUDGET_BURST = 30;
const BUDGET_PER_SECOND = 5;

const COMMANDS = new Set([
  'auth_start',
  'auth_resend',
  'auth_code',
  'auth_password',
  'auth_qr_start',
  'auth_qr_poll',
  'auth_qr_cancel',
  'auth_status',
  'sign_out',
  'preview_channel',
  'scan_channel',
  'refresh_channel',
  'cancel_background_scan',
  'get_message_stats',
  'content_topics',
  'get_post',
]);
const { commandsWhere } = require('../../shared/contract.js');
const NEEDS_SESSION = commandsWhere('session');
const NO_CREDENTIALS = commandsWhere('credentials', false);

const NOT_SIGNED_IN = 'AUTH_KEY_UNREGISTERED: The key is not registered in the system; sign in first';

function positiveInt(v) {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

function compact(n) {
  if (n >= 1e6) return `${(n / 1e6).toFixed(2)}M`;
  if (n >= 1e3) return `${(n / 1e3).toFixed(1)}k`;
  return String(Math.round(n));
}

function phoneDigits(phone) {
  const digits = typeof phone === 'string' || typeof phone === 'number' ? String(phone).replace(/\D/g, '') : '';
  if (digits.length < 7 || digits.length > 15) throw textError('PHONE_NUMBER_INVALID: The phone number is invalid');
  return digits;
}

function userFields(u) {
  return {
    id: u && u.id !== undefined ? String(u.id) : null,
    phone: u && u.phone ? `+${String(u.phone).replace(/^\+/, '')}` : null,
    first_name: (u && u.firstName) || null,
    last_name: (u && u.lastName) || null,
    username: (u && u.username) || null,
  };
}

function viaApp(sent) {
  return !!sent && !!sent.type && sent.type._ === 'auth.sentCodeTypeApp';
}

function codeKind(sent) {
  const t = sent && sent.type ? String(sent.type._).replace(/^auth\.sentCodeType/, '').toLowerCase() : 'unknown';
  return t || 'unknown';
}

class TelegramBackend {
  constructor({ env = process.env, store, mediaDir, log = () => {}, archive = null }) {
    this.env = env;
    this.store = store;
    this.log = log;
    this.archive = archive;
    this.callTimeoutMs = positiveInt(env.KORVANE_TG_TIMEOUT_MS) || 20_000;
    // A QR poll waits this long, or until Telegram says the code was scanned.
    const pollMs = env.KORVANE_TG_QR_POLL_MS === undefined || env.KORVANE_TG_QR_POLL_MS === '' ? NaN : Number(env.KORVANE_TG_QR_POLL_MS);
    this.qrPollMs = Number.isFinite(pollMs) && pollMs >= 0 ? pollMs : 5000;
    this.qrWake = null;
    this.budget = new RequestBudget({ burst: BUDGET_BURST, perSecond: BUDGET_PER_SECOND });
    this.thumbs = new Thumbnails({ mediaDir, log });
    this.client = null;
    this.clientKey = null;
    this.clientReady = null;
    this.login = null; // {phone, hash}: code sent, waiting for auth_code
    this.passwordVia = null; // 'code' | 'qr': waiting for auth_password
    this.qr = null;
    this.qrGeneration = 0;
    this.peers = new Map(); // username -> resolved channel
    this.fulls = new Map(); // channel id -> {at, full}
    this.passes = new Set();
  }

  get commands() {
    return [...COMMANDS];
  }

  has(command) {
    return COMMANDS.has(command);
  }

  async execute(command, args, ctx = { notify() {} }) {
    if (!this.has(command)) throw new Error(`unknown command: ${command}`);
    const creds = NO_CREDENTIALS.has(command) ? null : { apiId: checkApiCredentials(args), apiHash: String(args.api_hash).toLowerCase() };
    if (NEEDS_SESSION.has(command)) {
      const rec = await this.sessionFor(creds.apiId);
      if (!rec) throw textError(NOT_SIGNED_IN);
    }
    return this[command](args, ctx, creds);
  }

  shutdown() {
    this.cancelPasses(null, true);
    const c = this.client;
    this.client = null;
    this.clientReady = null;
    if (c) c.close().catch(() => {});
  }

  // --- session and client -----------------------------------------------------

  /** The saved sign-in, when it was made with this API ID; a damaged record reads as none. */
  async sessionFor(apiId) {
    if (this.memorySession !== undefined && !this.store) return this.memorySession && this.memorySession.api_id === apiId ? this.memorySession : null;
    let rec = null;
    try {
      rec = this.store ? await this.store.getState(SESSION_KEY) : null;
    } catch (err) {
      this.log(`the saved Telegram session is unreadable; signed out (${err && err.name})`);
      await this.saveSession(null);
      return null;
    }
    if (!rec || typeof rec !== 'object' || typeof rec.session !== 'string' || !Number.isSafeInteger(rec.api_id)) return null;
    return rec.api_id === apiId ? rec : null;
  }

  async saveSession(rec) {
    if (!this.store) {
      this.memorySession = rec;
      return;
    }
    try {
      await this.store.setState(SESSION_KEY, rec);
    } catch (err) {
      this.log(`could not save the Telegram session: ${err && err.message}`);
    }
  }

  /** The client for these credentials, made (with the saved session, if any) on first use. */
  async clientFor({ apiId, apiHash }) {
    const key = `${apiId}:${apiHash}`;
    if (this.clientKey === key && this.clientReady) return this.clientReady;
    this.dropClient();
    this.clientKey = key;
    this.clientReady = (async () => {
      const rec = await this.sessionFor(apiId);
      try {
        return await makeClient({ apiId, apiHash, session: rec ? rec.session : null, log: this.log });
      } catch (err) {
        if (!rec) throw err;
        // A session text that cannot be read is as good as none.
        this.log(`the saved Telegram session could not be loaded; signed out (${err && err.name})`);
        await this.saveSession(null);
        return makeClient({ apiId, apiHash, session: null, log: this.log });
      }
    })();
    this.clientReady.catch(() => {
      if (this.clientKey === key) this.dropClient();
    });
    return this.clientReady;
  }

  dropClient() {
    const ready = this.clientReady;
    this.clientReady = null;
    this.clientKey = null;
    this.peers.clear();
    this.fulls.clear();
    if (ready) ready.then((c) => c.close()).catch(() => {});
  }

  /**
   * One request to Telegram, within the budget and the time limit. A flood
   * wait is never slept through here; a dead session is forgotten.
   */
  async call(creds, obj, { background = false, pass = null, dcId } = {}) {
    if (background) await this.budget.take(pass);
    else this.budget.spend();
    // The time limit covers making the client too (loading, connecting).
    let timer;
    let client = null;
    const limit = new Promise((_, reject) => {
      timer = setTimeout(() => {
        const last = client && client.korvaneLastError;
        const e = new Error('timeout');
        e.korvaneTimeout = true;
        e.seconds = Math.round(this.callTimeoutMs / 1000);
        if (last && last.code && typeof last.code === 'string') e.korvaneText = `Cannot connect to Telegram: ${last.code}, no answer within ${e.seconds} s (${obj._})`;
        reject(e);
      }, this.callTimeoutMs);
    });
    try {
      client = await Promise.race([this.clientFor(creds), limit]);
      return await Promise.race([client.call(obj, { floodSleepThreshold: 0, dcId }), limit]);
    } catch (err) {
      if (sessionGone(err)) await this.forgetSession();
      throw textError(failureText(err, obj._));
    } finally {
      clearTimeout(timer);
    }
  }

  /** Same as call, but hands back the raw error for the caller to look at. */
  async tryCall(creds, obj, opts) {
    try {
      return { res: await this.call(creds, obj, opts) };
    } catch (err) {
      return { err };
    }
  }

  async forgetSession() {
    await this.saveSession(null);
    this.dropClient();
  }

  async authorized(creds, auth) {
    const client = await this.clientFor(creds);
    if (!auth || auth._ !== 'auth.authorization') throw textError('PHONE_NUMBER_UNOCCUPIED: This phone number has no Telegram account yet; sign up in a Telegram app first');
    await client.notifyLoggedIn(auth);
    const user = userFields(auth.user);
    const session = await client.exportSession();
    await this.saveSession({ api_id: creds.apiId, session, user, since: new Date().toISOString() });
    this.login = null;
    this.passwordVia = null;
    this.qr = null;
    return { status: 'authorized', user };
  }

  async passwordHint(creds) {
    const { res } = await this.tryCall(creds, { _: 'account.getPassword' });
    return res && res.hint ? res.hint : null;
  }

  // --- sign-in ------------------------------------------------------------------

  async auth_start({ phone }, ctx, creds) {
    const digits = phoneDigits(phone);
    if (await this.sessionFor(creds.apiId)) {
      this.cancelPasses();
      await this.forgetSession();
    }
    const sent = await this.call(creds, {
      _: 'auth.sendCode',
      phoneNumber: digits,
      apiId: creds.apiId,
      apiHash: creds.apiHash,
      settings: { _: 'codeSettings' },
    });
    if (sent._ === 'auth.sentCodeSuccess') return this.authorized(creds, sent.authorization);
    this.login = { phone: digits, hash: sent.phoneCodeHash };
    this.passwordVia = null;
    return { status: 'code_sent', via_app: viaApp(sent), type: codeKind(sent), timeout: sent.timeout ?? null };
  }

  async auth_resend(args, ctx, creds) {
    if (!this.login) throw textError('PHONE_CODE_EXPIRED: The confirmation code has expired; ask for a new one');
    const sent = await this.call(creds, { _: 'auth.resendCode', phoneNumber: this.login.phone, phoneCodeHash: this.login.hash });
    if (sent.phoneCodeHash) this.login.hash = sent.phoneCodeHash;
    return { status: 'code_sent', via_app: viaApp(sent), type: codeKind(sent), timeout: sent.timeout ?? null };
  }

  async auth_code({ phone, code, password }, ctx, creds) {
    if (!this.login) throw textError('PHONE_CODE_EXPIRED: The confirmation code has expired; ask for a new one');
    if (phone !== undefined && phone !== null && phone !== '' && phoneDigits(phone) !== this.login.phone) {
      throw textError('PHONE_NUMBER_INVALID: The phone number does not match the one the code was sent to');
    }
    const typed = typeof code === 'string' || typeof code === 'number' ? String(code).replace(/\s/g, '') : '';
    if (!typed) throw textError('PHONE_CODE_EMPTY: The phone code is missing');
    try {
      const auth = await this.call(creds, { _: 'auth.signIn', phoneNumber: this.login.phone, phoneCodeHash: this.login.hash, phoneCode: typed });
      return await this.authorized(creds, auth);
    } catch (err) {
      if (!/^SESSION_PASSWORD_NEEDED/.test(err.message)) throw err;
    }
    this.login = null;
    this.passwordVia = 'code';
    if (typeof password === 'string' && password) return this.auth_password({ password }, ctx, creds);
    return { status: 'password_required', hint: await this.passwordHint(creds) };
  }

  async auth_password({ password }, ctx, creds) {
    if (!this.passwordVia) throw textError('AUTH_RESTART: Restart the authorization process');
    if (typeof password !== 'string' || !password) throw textError("PASSWORD_HASH_INVALID: The provided password isn't valid");
    const client = await this.clientFor(creds);
    const params = await this.call(creds, { _: 'account.getPassword' });
    let srp;
    try {
      srp = await client.computeSrpParams(params, password);
    } catch (err) {
      throw textError(`PASSWORD_HASH_INVALID: The password cannot be checked (${err && err.name})`);
    }
    const auth = await this.call(creds, { _: 'auth.checkPassword', password: srp });
    return this.authorized(creds, auth);
  }

  /** What an answer of exportLoginToken / importLoginToken means for the page. */
  async qrAnswer(creds, res) {
    if (res._ === 'auth.loginToken') {
      return {
        status: 'qr_pending',
        url: `tg://login?token=${Buffer.from(res.token).toString('base64url')}`,
        expires_in: Math.max(0, Math.round(res.expires - Date.now() / 1000)),
      };
    }
    if (res._ === 'auth.loginTokenMigrateTo') {
      // The phone's account lives on another data centre: continue there.
      const client = await this.clientFor(creds);
      await client.changePrimaryDc(res.dcId);
      return this.qrAnswer(creds, await this.call(creds, { _: 'auth.importLoginToken', token: res.token }));
    }
    if (res._ === 'auth.loginTokenSuccess') return this.authorized(creds, res.authorization);
    throw textError(`AUTH_TOKEN_INVALID: unexpected answer ${res._}`);
  }

  async qrStep(creds) {
    try {
      const res = await this.call(creds, { _: 'auth.exportLoginToken', apiId: creds.apiId, apiHash: creds.apiHash, exceptIds: [] });
      // The client is made by now (inside the call's time limit).
      this.watchLoginToken(await this.clientFor(creds));
      return await this.qrAnswer(creds, res);
    } catch (err) {
      if (!/^SESSION_PASSWORD_NEEDED/.test(err.message)) throw err;
      this.qr = null;
      this.passwordVia = 'qr';
      return { status: 'password_required', hint: await this.passwordHint(creds) };
    }
  }

  /** Wakes a waiting QR poll when Telegram reports the scan (updateLoginToken). */
  watchLoginToken(client) {
    if (client.korvaneWatchesLogin || typeof client.onServerUpdate !== 'function') return;
    client.korvaneWatchesLogin = true;
    client.onServerUpdate((upd) => {
      if (upd && upd._ === 'updateShort' && upd.update && upd.update._ === 'updateLoginToken' && this.qrWake) this.qrWake();
    });
  }

  async auth_qr_start(args, ctx, creds) {
    if (await this.sessionFor(creds.apiId)) {
      this.cancelPasses();
      await this.forgetSession();
    }
    this.qrGeneration++;
    this.qr = { generation: this.qrGeneration };
    this.passwordVia = null;
    return this.qrStep(creds);
  }

  async auth_qr_poll(args, ctx, creds) {
    if (!this.qr) {
      if (this.passwordVia === 'qr') return { status: 'password_required', hint: null };
      throw textError('AUTH_TOKEN_EXPIRED: The login token has expired; start again');
    }
    const { generation } = this.qr;
    await Promise.race([
      clock.sleep(this.qrPollMs),
      new Promise((resolve) => {
        this.qrWake = resolve;
      }),
    ]);
    this.qrWake = null;
    if (!this.qr || this.qr.generation !== generation) throw textError('AUTH_TOKEN_EXPIRED: The login token has expired; start again');
    return this.qrStep(creds);
  }

  /** Stops a pending QR login; a finished sign-in or a pending password step stays. */
  auth_qr_cancel() {
    if (this.qr) {
      this.qr = null;
      this.qrGeneration++;
    }
    return null;
  }

  async auth_status(args, ctx, creds) {
    const rec = await this.sessionFor(creds.apiId);
    if (!rec) return { status: 'unauthorized' };
    try {
      const [self] = await this.call(creds, { _: 'users.getUsers', id: [{ _: 'inputUserSelf' }] });
      const user = self && self._ === 'user' ? userFields(self) : rec.user;
      return { status: 'authorized', user };
    } catch (err) {
      // A revoked sign-in is a plain answer; anything else (no network) is a
      // failure, and the page then keeps the account it knows.
      if (/^(AUTH_KEY_UNREGISTERED|AUTH_KEY_INVALID|SESSION_REVOKED|SESSION_EXPIRED|USER_DEACTIVATED)/.test(err.message)) {
        return { status: 'unauthorized', reason: err.message.split(':')[0] };
      }
      throw err;
    }
  }

  async sign_out(args, ctx, creds) {
    this.cancelPasses();
    this.auth_qr_cancel();
    this.login = null;
    this.passwordVia = null;
    const rec = await this.sessionFor(creds.apiId);
    if (rec) {
      try {
        await this.call(creds, { _: 'auth.logOut' });
      } catch (err) {
        this.log(`log out at Telegram failed, the session is wiped here anyway: ${err.message}`);
      }
    }
    await this.saveSession(null);
    this.dropClient();
    return { status: 'signed_out' };
  }

  // --- channels -------------------------------------------------------------------

  /** The channel behind a typed username: {name, id, accessHash, title}. */
  async channel(creds, input) {
    const name = parseUsername(input);
    if (!name) throw textError('USERNAME_INVALID: Nobody is using this username, or the username is unacceptable (caused by contacts.resolveUsername)');
    const known = this.peers.get(name);
    if (known) return known;
    const res = await this.call(creds, { _: 'contacts.resolveUsername', username: name });
    if (!res.peer || res.peer._ !== 'peerChannel') throw textError(`USERNAME_INVALID: @${name} is not a channel (caused by contacts.resolveUsername)`);
    const chat = (res.chats || []).find((c) => String(c.id) === String(res.peer.channelId));
    if (!chat || chat._ === 'channelForbidden') {
      throw textError('CHANNEL_PRIVATE: The channel specified is private and you lack permission to access it (caused by contacts.resolveUsername)');
    }
    const ch = { name, id: chat.id, accessHash: chat.accessHash, title: chat.title || name };
    this.peers.set(name, ch);
    return ch;
  }

  input(ch) {
    return { _: 'inputChannel', channelId: ch.id, accessHash: ch.accessHash };
  }

  peer(ch) {
    return { _: 'inputPeerChannel', channelId: ch.id, accessHash: ch.accessHash };
  }

  /** Full channel info (subscribers, rights, pinned post), kept for a minute. */
  async full(creds, ch, fresh = true) {
    const kept = this.fulls.get(ch.name);
    if (kept && (!fresh || clock.now() - kept.at < 1000) && clock.now() - kept.at < FULL_TTL_MS) return kept.full;
    const res = await this.call(creds, { _: 'channels.getFullChannel', channel: this.input(ch) });
    const chat = (res.chats || []).find((c) => String(c.id) === String(ch.id));
    if (chat && chat.title) ch.title = chat.title;
    const f = res.fullChat || {};
    const full = {
      subs: Number.isFinite(f.participantsCount) ? f.participantsCount : null,
      about: f.about || '',
      canViewStats: !!f.canViewStats,
      statsDc: Number.isFinite(f.statsDc) ? f.statsDc : null,
      pinnedId: positiveInt(f.pinnedMsgId),
    };
    this.fulls.set(ch.name, { at: clock.now(), full });
    return full;
  }

  channelFields(ch, full) {
    return {
      handle: `@${ch.name}`,
      channel_title: ch.title,
      subscribers_count: full.subs,
      // Per-post view curves can be read for every channel: Telegram's own
      // statistics where the account has the right (admin_stats), else the
      // archive's snapshots. The page asks for curves when this is true.
      can_view_stats: true,
      admin_stats: full.canViewStats,
      stats_dc: full.canViewStats ? full.statsDc : null,
    };
  }

  /** A page of history: posts (raw) with their TL messages, and the channel's total. */
  async history(creds, ch, { offsetId = 0, minId = 0, limit = PAGE }, opts) {
    const res = await this.call(
      creds,
      { _: 'messages.getHistory', peer: this.peer(ch), offsetId, offsetDate: 0, addOffset: 0, limit, maxId: 0, minId, hash: 0 },
      opts,
    );
    const messages = res.messages || [];
    const items = [];
    for (const m of messages) {
      const post = rawPost(m);
      if (post) items.push({ post, file: mediaOf(m.media).file });
    }
    const lowest = messages.reduce((lo, m) => (m.id && m.id < lo ? m.id : lo), Infinity);
    return { items, total: Number.isFinite(res.count) ? res.count : messages.length, lowest: Number.isFinite(lowest) ? lowest : null, got: messages.length };
  }

  async byIds(creds, ch, ids, opts) {
    if (!ids.length) return [];
    const res = await this.call(creds, { _: 'channels.getMessages', channel: this.input(ch), id: ids.map((id) => ({ _: 'inputMessageID', id })) }, opts);
    const items = [];
    for (const m of res.messages || []) {
      const post = rawPost(m);
      if (post) items.push({ post, file: mediaOf(m.media).file });
    }
    return items;
  }

  /** Fetches the thumbnails of these posts (within the budget) and sets their media paths. */
  async pictures(creds, ch, items, opts = {}) {
    await this.thumbs.fill(ch.name, items, async (location, dcId, cap) => {
      const res = await this.call(creds, { _: 'upload.getFile', location, offset: 0, limit: cap, precise: false, cdnSupported: false }, { ...opts, dcId });
      return res && res._ === 'upload.file' ? Buffer.from(res.bytes) : null;
    });
    return items.map((it) => it.post);
  }

  async preview_channel({ username }, ctx, creds) {
    const ch = await this.channel(creds, username);
    const full = await this.full(creds, ch);
    const { items, total } = await this.history(creds, ch, { limit: 50 });
    const views = items.map((it) => it.post.views);
    const avg = views.length ? views.reduce((a, b) => a + b, 0) / views.length : 0;
    const subs = full.subs || 0;
    return {
      status: 'success',
      handle: `@${ch.name}`,
      name: ch.title,
      subs,
      description: full.about,
      posts: total,
      avgViews: compact(avg),
      er: `${subs ? ((avg / subs) * 100).toFixed(1) : '0.0'}%`,
      can_view_stats: true,
      admin_stats: full.canViewStats,
    };
  }

  async scan_channel({ username, offset_id }, ctx, creds) {
    const ch = await this.channel(creds, username);
    const full = await this.full(creds, ch);
    const offset = positiveInt(offset_id);
    const items = [];
    let pinned = null;
    if (!offset && full.pinnedId) {
      [pinned] = await this.byIds(creds, ch, [full.pinnedId]);
      if (pinned) items.push(pinned);
    }
    let below = offset || 0;
    let total = 0;
    while (items.length < FOREGROUND) {
      const page = await this.history(creds, ch, { offsetId: below, limit: Math.min(PAGE, FOREGROUND - items.length + (pinned ? 1 : 0)) });
      total = page.total;
      for (const it of page.items) if (!pinned || it.post.id !== pinned.post.id) items.push(it);
      if (!page.got || page.lowest === null || page.got < PAGE) break;
      below = page.lowest;
    }
    const kept = items.slice(0, FOREGROUND);
    const posts = await this.pictures(creds, ch, kept);
    const result = { status: 'success', ...this.channelFields(ch, full), posts, total_posts: total, pinned_id: pinned ? pinned.post.id : null };
    if (!offset) {
      // The pass goes on below the oldest post sent here.
      const newest = kept.filter((it) => it !== pinned);
      const lowest = newest.length ? newest[newest.length - 1].post.id : null;
      const pinnedBelow = pinned && lowest && pinned.post.id < lowest ? 1 : 0;
      const cap = Math.max(0, Math.min(CAP, total - newest.length - pinnedBelow));
      result.background = this.startPass(creds, ch, lowest, cap, pinned ? pinned.post.id : null, ctx.notify);
    }
    return result;
  }

  async refresh_channel({ username, since_id, ids }, ctx, creds) {
    const ch = await this.channel(creds, username);
    const full = await this.full(creds, ch);
    const wanted = [...new Set((Array.isArray(ids) ? ids : []).map(positiveInt).filter(Boolean))].slice(0, PAGE);
    const refreshed = await this.byIds(creds, ch, wanted);
    const delta = [];
    const since = positiveInt(since_id);
    if (since) {
      let below = 0;
      while (delta.length < DELTA_LIMIT) {
        const page = await this.history(creds, ch, { offsetId: below, minId: since, limit: Math.min(PAGE, DELTA_LIMIT - delta.length) });
        for (const it of page.items) if (it.post.id > since) delta.push(it);
        if (page.got < PAGE || page.lowest === null) break;
        below = page.lowest;
      }
    }
    const posts = await this.pictures(creds, ch, [...refreshed, ...delta]);
    return { status: 'success', ...this.channelFields(ch, full), refreshed_posts: posts.slice(0, refreshed.length), delta_posts: posts.slice(refreshed.length) };
  }

  async get_post({ handle, raw_id }, ctx, creds) {
    const ch = await this.channel(creds, handle);
    const id = positiveInt(raw_id);
    const [item] = id ? await this.byIds(creds, ch, [id]) : [];
    if (!item) throw textError('MESSAGE_ID_INVALID: The message does not exist (caused by channels.getMessages)');
    const [post] = await this.pictures(creds, ch, [item]);
    return { status: 'success', handle: `@${ch.name}`, ...post };
  }

  async get_message_stats({ username, msg_id }, ctx, creds) {
    const ch = await this.channel(creds, username);
    const id = positiveInt(msg_id);
    if (!id) return { available: false, points: [], reason: 'MESSAGE_ID_INVALID' };
    const full = await this.full(creds, ch, false);
    let reason = 'CHAT_ADMIN_REQUIRED';
    if (full.canViewStats) {
      try {
        const points = await this.telegramCurve(creds, ch, id, full.statsDc);
        if (points.length) return { available: true, msg_id: id, points, source: 'telegram' };
        reason = 'STATS_EMPTY';
      } catch (err) {
        reason = err.message.split(':')[0];
        if (/^FLOOD_WAIT_/.test(err.message)) throw err;
      }
    }
    const snaps = this.archive ? this.archive.postSnapshots(`@${ch.name}`, id).filter((s) => Number.isFinite(s.views)) : [];
    if (snaps.length >= 2) {
      const post = this.archive.post(`@${ch.name}`, id);
      return {
        available: true,
        msg_id: id,
        points: snaps.map((s) => s.views),
        at: snaps.map((s) => s.at),
        published_at: post ? post.published_at : null,
        source: 'snapshots',
      };
    }
    return { available: false, points: [], reason };
  }

  /** Views over time from Telegram's message statistics (statistics data centre). */
  async telegramCurve(creds, ch, id, statsDc) {
    const opts = statsDc ? { dcId: statsDc } : {};
    const res = await this.call(creds, { _: 'stats.getMessageStats', channel: this.input(ch), msgId: id, dark: false }, opts);
    let graph = res.viewsGraph;
    if (graph && graph._ === 'statsGraphAsync') graph = await this.call(creds, { _: 'stats.loadAsyncGraph', token: graph.token }, opts);
    if (!graph || graph._ !== 'statsGraph') return [];
    const data = JSON.parse(graph.json.data);
    const column = (data.columns || []).find((c) => Array.isArray(c) && c[0] !== 'x');
    return column ? column.slice(1).filter((v) => Number.isFinite(v)) : [];
  }

  content_topics({ handles }) {
    const profiles = {};
    for (const h of Array.isArray(handles) ? handles : []) {
      const name = parseUsername(h);
      if (!name) continue;
      profiles[`@${name}`] = this.archive ? topicProfile(this.archive.posts(`@${name}`, { limit: 300 })) : [];
    }
    return { status: 'success', profiles };
  }

  // --- background passes ----------------------------------------------------------

  cancel_background_scan() {
    return { status: 'cancelled', cancelled: this.cancelPasses() };
  }

  cancelPasses(notify, silent = false) {
    let n = 0;
    for (const pass of this.passes) {
      pass.cancelled = true;
      n++;
      if (!silent) (notify || pass.notify)({ type: 'background_error', handle: pass.handle, error: 'cancelled', cancelled: true, total_so_far: pass.sent, cap: pass.cap });
    }
    this.passes.clear();
    return n;
  }

  /**
   * Fetches up to `cap` posts below message id `below` in pages of 100,
   * reported as `background` notices. FLOOD_WAITs up to a minute are slept
   * through (the notices then carry `wait_seconds`) and the pass resumes
   * where it stopped; a longer one ends it with `background_error`.
   */
  startPass(creds, ch, below, cap, skipId, notify) {
    this.cancelPasses(notify);
    const pass = { handle: `@${ch.name}`, cancelled: false, sent: 0, cap, notify };
    if (!below || cap <= 0) {
      setImmediate(() => notify({ type: 'background_complete', handle: pass.handle, total_so_far: 0, cap: 0 }));
      return { cap: 0 };
    }
    this.passes.add(pass);
    const run = async () => {
      let offset = below;
      while (!pass.cancelled && pass.sent < pass.cap) {
        let page;
        try {
          page = await this.history(creds, ch, { offsetId: offset, limit: Math.min(PAGE, pass.cap - pass.sent) }, { background: true, pass });
        } catch (err) {
          if (pass.cancelled) return;
          const secs = floodSeconds(err) ?? (/^FLOOD_WAIT_(\d+)/.exec(err.message) || [])[1];
          const wait = secs === undefined || secs === null ? null : Number(secs);
          if (wait !== null && wait <= MAX_PASS_WAIT_S) {
            notify({ type: 'background', handle: pass.handle, total_so_far: pass.sent, cap: pass.cap, new_posts: [], wait_seconds: wait });
            await clock.sleep(wait * 1000);
            continue;
          }
          this.passes.delete(pass);
          this.log(`background pass for ${pass.handle} stopped: ${err.message}`);
          const notice = { type: 'background_error', handle: pass.handle, error: err.message, total_so_far: pass.sent, cap: pass.cap };
          if (wait !== null) notice.wait_seconds = wait;
          notify(notice);
          return;
        }
        if (pass.cancelled) return;
        const items = page.items.filter((it) => it.post.id !== skipId && it.post.id < offset);
        if (!page.got || page.lowest === null || page.lowest >= offset) break;
        offset = page.lowest;
        if (!items.length) continue;
        let posts;
        try {
          posts = await this.pictures(creds, ch, items, { background: true, pass });
        } catch {
          posts = items.map((it) => it.post);
        }
        if (pass.cancelled) return;
        pass.sent += posts.length;
        notify({ type: 'background', handle: pass.handle, total_so_far: pass.sent, cap: Math.max(pass.cap, pass.sent), new_posts: posts });
      }
      if (pass.cancelled) return;
      this.passes.delete(pass);
      notify({ type: 'background_complete', handle: pass.handle, total_so_far: pass.sent, cap: Math.max(pass.cap, pass.sent) });
    };
    run().catch((err) => {
      this.passes.delete(pass);
      this.log(`background pass for ${pass.handle} failed: ${err && err.message}`);
      if (!pass.cancelled) notify({ type: 'background_error', handle: pass.handle, error: String(err && err.message), total_so_far: pass.sent, cap: pass.cap });
    });
    return { cap };
  }
}

module.exports = { TelegramBackend, SESSION_KEY, MAX_PASS_WAIT_S, isRpcError, rpcName };
