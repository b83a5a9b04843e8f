'use strict';
// The cloud sync client: pushes the archived posts and figures of channels to
// the user's own sync server, and, while draining, fetches the channels that
// cloud users ask for and pushes them. The protocol is in docs/sync.md.

const { canonicalHandle } = require('../archive.cjs');
const { readSection, updateSection } = require('./config.cjs');
const { checkServiceUrl, networkErrorText } = require('./urls.cjs');
const { refreshChannel } = require('./refresh.cjs');

const DEFAULT_SERVER = 'http://127.0.0.1:3017';
const API = '/api/v1/sync';
const BATCH = 500;
const REQUEST_TIMEOUT_MS = 30000;
const MAX_TOKEN = 4096;
const TOKEN_CHARS = /^[\x21-\x7e]*$/;
/** Fetch requests taken from the queue per poll. */
const DRAIN_ROUND = 20;

class UnauthorizedError extends Error {
  constructor() {
    super('the sync server refused the node token (HTTP 401)');
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms).unref());

function positiveInt(text, fallback) {
  const n = Number(text);
  return Number.isInteger(n) && n >= 0 ? n : fallback;
}

/** An archived post as it is pushed: everything but the local media path. */
function postOut(p) {
  const { media_path, ...rest } = p;
  return rest;
}

class SyncClient {
  constructor(deps) {
    this.deps = deps;
    const env = deps.env || {};
    this.log = deps.log || (() => {});
    this.attempts = Math.max(1, positiveInt(env.KORVANE_SYNC_ATTEMPTS, 4));
    this.retryMs = positiveInt(env.KORVANE_SYNC_RETRY_MS, 1000);
    this.pollMs = positiveInt(env.KORVANE_SYNC_POLL_MS, 30000);
    this.chains = new Map();
    this.lastError = null;
    this.drainTimer = null;
    this.drainRun = 0;
    this.draining = null;
    this.closed = false;
  }

  config() {
    const s = readSection(this.deps.appDir, 'sync');
    return {
      serverUrl: typeof s.serverUrl === 'string' ? s.serverUrl : '',
      nodeToken: typeof s.nodeToken === 'string' ? s.nodeToken : '',
      enabled: s.enabled === true,
      draining: s.draining === true,
      lastSyncAt: typeof s.lastSyncAt === 'string' ? s.lastSyncAt : null,
      pushed: s.pushed && typeof s.pushed === 'object' ? s.pushed : {},
    };
  }

  /** The configuration record the Settings page shows. */
  status() {
    const { serverUrl, nodeToken, enabled, draining, lastSyncAt } = this.config();
    return { serverUrl, nodeToken, enabled, draining, lastSyncAt, lastError: this.lastError };
  }

  /** sync_set_config: any of {enabled}, {serverUrl}, {nodeToken}. */
  setConfig(args) {
    const change = {};
    if ('enabled' in args) {
      if (typeof args.enabled !== 'boolean') throw new Error('enabled must be true or false');
      change.enabled = args.enabled;
    }
    if ('serverUrl' in args) {
      if (typeof args.serverUrl !== 'string') throw new Error('serverUrl must be a text');
      const text = args.serverUrl.trim();
      change.serverUrl = text ? checkServiceUrl(text, 'serverUrl') : '';
    }
    if ('nodeToken' in args) {
      if (typeof args.nodeToken !== 'string') throw new Error('nodeToken must be a text');
      const token = args.nodeToken.trim();
      if (token.length > MAX_TOKEN || !TOKEN_CHARS.test(token)) throw new Error('nodeToken must be one word of printable ASCII characters');
      change.nodeToken = token;
    }
    if (!Object.keys(change).length) throw new Error('nothing to change: give enabled, serverUrl or nodeToken');
    updateSection(this.deps.appDir, 'sync', (s) => ({ ...s, ...change }));
    if ('nodeToken' in change || 'serverUrl' in change) this.lastError = null;
    return this.status();
  }

  /** The server's base address, checked again in case the settings file was edited. */
  base(cfg) {
    return checkServiceUrl(cfg.serverUrl || DEFAULT_SERVER, 'serverUrl');
  }

  /**
   * One request to the server with the node token. 5xx, 429 and network
   * failures are retried with a doubling pause; 401 throws UnauthorizedError
   * at once; other answers outside 2xx fail with the server's message.
   */
  async request(method, route, body) {
    const cfg = this.config();
    if (!cfg.nodeToken) throw new Error('set the node token first');
    const url = this.base(cfg) + API + route;
    let last;
    for (let attempt = 0; attempt < this.attempts; attempt++) {
      if (attempt) await sleep(this.retryMs * 2 ** (attempt - 1));
      if (this.closed) throw new Error('the engine is stopping');
      let res;
      try {
        res = await fetch(url, {
          method,
          headers: {
            Authorization: `Bearer ${cfg.nodeToken}`,
            Accept: 'application/json',
            'User-Agent': `Korvane/${(this.deps.env && this.deps.env.KORVANE_VERSION) || 'dev'}`,
            ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
          },
          body: body === undefined ? undefined : JSON.stringify(body),
          redirect: 'error',
          signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
        });
      } catch (err) {
        last = `cannot reach the sync server: ${networkErrorText(err)}`;
        continue;
      }
      const value = await res.json().catch(() => null);
      if (res.ok) return value || {};
      if (res.status === 401) throw new UnauthorizedError();
      const message = value && typeof value.error === 'string' ? `: ${value.error.slice(0, 300)}` : '';
      last = `the sync server answered HTTP ${res.status}${message}`;
      if (res.status < 500 && res.status !== 429) break;
    }
    throw new Error(last);
  }

  /** Runs `fn` after every earlier push of the same channel has ended. */
  serial(handle, fn) {
    const before = this.chains.get(handle) || Promise.resolve();
    const run = before.then(fn, fn);
    const tail = run.catch(() => {});
    this.chains.set(handle, tail);
    tail.then(() => {
      if (this.chains.get(handle) === tail) this.chains.delete(handle);
    });
    return run;
  }

  /**
   * Pushes what the archive holds for `handle` that this server has not had
   * yet: the channel's figures and every post stored or updated since the
   * last successful push to it. Resolves with the number of posts sent.
   */
  pushChannel(input) {
    const handle = canonicalHandle(input);
    if (!handle) return Promise.reject(new Error(`not a channel handle: ${input}`));
    return this.serial(handle, () => this.pushNow(handle));
  }

  async pushNow(handle) {
    const archive = this.deps.archive;
    if (!archive) throw new Error('the post archive is unavailable');
    const cfg = this.config();
    const server = this.base(cfg);
    const known = archive.channels().find((c) => c.handle === handle);
    if (!known) throw new Error(`nothing archived for ${handle} yet`);
    const mark = (cfg.pushed[server] && cfg.pushed[server][handle]) || null;
    const sentAtMark = new Set(mark && Array.isArray(mark.ids) ? mark.ids : []);
    // Posts stored or updated since the mark; those updated exactly at the
    // mark and not sent then (written in the same millisecond) count too.
    const fresh = archive
      .posts(handle)
      .filter((p) => !mark || p.updated_at > mark.at || (p.updated_at === mark.at && !sentAtMark.has(p.raw_id)));
    const channel = {
      handle,
      name: known.name,
      subs: known.subs,
      last_seen_at: known.lastSeenAt,
      subs_history: archive.channelSnapshots(handle),
    };
    const batches = Math.max(1, Math.ceil(fresh.length / BATCH));
    for (let i = 0; i < batches; i++) {
      const posts = fresh.slice(i * BATCH, (i + 1) * BATCH).map(postOut);
      await this.request('POST', `/channels/${handle.slice(1)}`, { channel, posts, batch: i + 1, batches });
    }
    let at = mark ? mark.at : '';
    for (const p of fresh) if (p.updated_at > at) at = p.updated_at;
    const ids = fresh.filter((p) => p.updated_at === at).map((p) => p.raw_id);
    if (mark && at === mark.at) ids.push(...sentAtMark);
    updateSection(this.deps.appDir, 'sync', (s) => {
      const pushed = s.pushed && typeof s.pushed === 'object' ? s.pushed : {};
      pushed[server] = { ...(pushed[server] || {}), [handle]: { at, ids } };
      return { ...s, pushed, lastSyncAt: new Date().toISOString() };
    });
    return fresh.length;
  }

  /** Handles of the tracked channels the archive holds posts of. */
  async pushable() {
    const archived = new Map((this.deps.archive ? this.deps.archive.channels() : []).map((c) => [c.handle, c]));
    let list = null;
    try {
      list = this.deps.store ? await this.deps.store.get('channels') : null;
    } catch (err) {
      this.log(`sync: channel list unreadable, pushing every archived channel: ${err.message}`);
    }
    const handles = Array.isArray(list) ? list.map((r) => r && canonicalHandle(r.handle)).filter(Boolean) : [...archived.keys()];
    return [...new Set(handles)].filter((h) => archived.has(h) && archived.get(h).postCount > 0);
  }

  /** sync_push_all: {results: [{handle, ok, posts_sent, error}]}, handle without "@". */
  async pushAll() {
    if (!this.config().nodeToken) throw new Error('set the node token first');
    const results = [];
    let refusal = null;
    for (const handle of await this.pushable()) {
      const entry = { handle: handle.slice(1), ok: false, posts_sent: 0, error: null };
      if (refusal) entry.error = refusal;
      else {
        try {
          entry.posts_sent = await this.pushChannel(handle);
          entry.ok = true;
        } catch (err) {
          entry.error = err.message;
          if (err instanceof UnauthorizedError) refusal = this.refused(err);
        }
      }
      results.push(entry);
    }
    if (!refusal && results.some((r) => r.ok)) this.lastError = null;
    return { results };
  }

  /** sync_push_channel_auto: a push after the page's scan, only when sync is on. */
  async pushAuto(handle) {
    const cfg = this.config();
    if (!cfg.enabled || !cfg.nodeToken) return null;
    try {
      await this.pushChannel(handle);
    } catch (err) {
      if (err instanceof UnauthorizedError) this.refused(err);
      else this.log(`sync: push of ${handle} failed: ${err.message}`);
      throw err;
    }
    return null;
  }

  /** A 401: remembered, logged, and draining stops, since nothing can be pushed. */
  refused(err) {
    this.lastError = err.message;
    this.log(`sync: ${err.message}`);
    if (this.config().draining) {
      this.stopDrain();
      this.log('sync: draining stopped');
      if (this.deps.notify) this.deps.notify({ type: 'sync_drain_stopped', error: err.message });
    }
    return err.message;
  }

  // --- draining ------------------------------------------------------------

  startDrain() {
    const cfg = this.config();
    if (!cfg.nodeToken) throw new Error('set the node token first');
    this.base(cfg);
    updateSection(this.deps.appDir, 'sync', (s) => ({ ...s, draining: true }));
    this.lastError = null;
    this.scheduleDrain(0);
    return this.status();
  }

  stopDrain() {
    updateSection(this.deps.appDir, 'sync', (s) => ({ ...s, draining: false }));
    this.drainRun++;
    clearTimeout(this.drainTimer);
    this.drainTimer = null;
    return this.status();
  }

  scheduleDrain(ms) {
    clearTimeout(this.drainTimer);
    const run = ++this.drainRun;
    this.drainTimer = setTimeout(() => {
      this.drainTimer = null;
      this.draining = this.drainOnce(run)
        .catch((err) => {
          if (err instanceof UnauthorizedError) this.refused(err);
          else {
            this.lastError = err.message;
            this.log(`sync: drain: ${err.message}`);
          }
        })
        .finally(() => {
          this.draining = null;
          if (run === this.drainRun && !this.closed && this.config().draining) this.scheduleDrain(this.pollMs);
        });
    }, ms);
    this.drainTimer.unref();
  }

  /** One poll: takes the queued fetch requests, refreshes and pushes each, and reports it done. */
  async drainOnce(run) {
    const answer = await this.request('GET', '/queue');
    const requests = Array.isArray(answer.requests) ? answer.requests.slice(0, DRAIN_ROUND) : [];
    for (const r of requests) {
      if (run !== this.drainRun || this.closed) return;
      if (!r || (typeof r.id !== 'string' && typeof r.id !== 'number')) continue;
      const handle = canonicalHandle(r.handle);
      const report = { ok: false, posts_sent: 0, error: null };
      if (!handle) report.error = `not a channel handle: ${r.handle}`;
      else {
        if (!this.deps.credentials || !this.deps.credentials()) {
          // Nothing can be fetched before the page has signed in; the
          // request stays queued for a later poll.
          this.lastError = 'waiting for Korvane to sign in to Telegram before fetching requested channels';
          return;
        }
        try {
          await refreshChannel(this.deps, handle);
          report.posts_sent = await this.pushChannel(handle);
          report.ok = true;
        } catch (err) {
          if (err instanceof UnauthorizedError) throw err;
          report.error = err.message;
          this.log(`sync: requested channel ${handle} failed: ${err.message}`);
        }
      }
      await this.request('POST', `/queue/${encodeURIComponent(String(r.id))}/done`, report);
    }
    this.lastError = null;
  }

  /** Starts draining again after an engine restart when it was on. */
  resume() {
    if (this.config().draining) this.scheduleDrain(0);
  }

  shutdown() {
    this.closed = true;
    this.drainRun++;
    clearTimeout(this.drainTimer);
    this.drainTimer = null;
  }
}

/** The cloud sync commands. */
function createSyncService(deps) {
  const sync = new SyncClient(deps);
  sync.resume();
  return {
    sync,
    commands: {
      sync_status: async () => sync.status(),
      sync_set_config: async (args) => sync.setConfig(args),
      sync_push_all: () => sync.pushAll(),
      sync_push_channel: async (args) => {
        await sync.pushChannel(args.handle);
        return null;
      },
      sync_push_channel_auto: (args) => sync.pushAuto(args.handle),
      sync_start_drain: async () => sync.startDrain(),
      sync_stop_drain: async () => sync.stopDrain(),
    },
    shutdown: () => sync.shutdown(),
  };
}

module.exports = { SyncClient, createSyncService, DEFAULT_SERVER };
