// The cloud sync client: pushes the archived posts and figures of channels to
// the user's own sync server, and, while draining, fetches the channels that
// cloud users ask for and pushes them. The protocol is in docs/sync.md.

import { canonicalHandle } from '../archive.cjs';
import { readSection, updateSection, type Section } from './config.cjs';
import { checkServiceUrl } from './urls.cjs';
import { fetchBounded, jsonOf, objectOf, ServiceError, type Answer, type Limits } from './http.cjs';
import { Refreshes } from './refresh.cjs';
import type { ArchivedPost, ServiceDeps, ServicePart } from './types.cjs';

export const DEFAULT_SERVER = 'http://127.0.0.1:3017';
const API = '/api/v1/sync';
const BATCH = 500;
// The answers of docs/sync.md are a few KB (a queue of requests at most);
// nothing larger is read.
const LIMITS: Limits = { maxBytes: 8 * 1024 * 1024, timeoutMs: 30000, what: 'the sync server' };
const MAX_TOKEN = 4096;
const TOKEN_CHARS = /^[\x21-\x7e]*$/;
/** Fetch requests taken from the queue per poll. */
const DRAIN_ROUND = 20;

export class UnauthorizedError extends Error {
  constructor() {
    super('the sync server refused the node token (HTTP 401)');
  }
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms).unref());

function positiveInt(text: string | undefined, fallback: number): number {
  const n = Number(text);
  return Number.isInteger(n) && n >= 0 ? n : fallback;
}

/** An archived post as it is pushed: everything but the local media path. */
function postOut(p: ArchivedPost): Omit<ArchivedPost, 'media_path'> {
  const { media_path: _local, ...rest } = p;
  return rest;
}

/** The mark of what a server has had of a channel: the newest `updated_at` sent and the ids sent at it. */
interface PushMark {
  at: string;
  ids: number[];
}

interface SyncConfig {
  serverUrl: string;
  nodeToken: string;
  enabled: boolean;
  draining: boolean;
  lastSyncAt: string | null;
  pushed: Record<string, Record<string, PushMark>>;
}

/** Dependencies of the client: the shared ones and the refreshes it shares with the agent API. */
export type SyncDeps = ServiceDeps & { refreshes?: Refreshes };

export class SyncClient {
  private readonly deps: SyncDeps;
  private readonly log: (msg: string) => void;
  private readonly attempts: number;
  private readonly retryMs: number;
  private readonly pollMs: number;
  private readonly chains = new Map<string, Promise<unknown>>();
  private readonly refreshes: Refreshes;
  lastError: string | null = null;
  private drainTimer: NodeJS.Timeout | null = null;
  private drainRun = 0;
  draining: Promise<void> | null = null;
  private closed = false;

  constructor(deps: SyncDeps) {
    this.deps = deps;
    this.refreshes = deps.refreshes || new Refreshes(deps);
    const env = deps.env || {};
    this.log = deps.log || (() => {});
    this.attempts = Math.max(1, positiveInt(env.KORVANE_SYNC_ATTEMPTS, 4));
    this.retryMs = positiveInt(env.KORVANE_SYNC_RETRY_MS, 1000);
    this.pollMs = positiveInt(env.KORVANE_SYNC_POLL_MS, 30000);
  }

  config(): SyncConfig {
    const s = readSection(this.deps.appDir, 'sync');
    return {
      serverUrl: typeof s.serverUrl === 'string' ? s.serverUrl : '',
      nodeToken: typeof s.nodeToken === 'string' ? s.nodeToken : '',
      enabled: s.enabled === true,
      draining: s.draining === true,
      lastSyncAt: typeof s.lastSyncAt === 'string' ? s.lastSyncAt : null,
      pushed: s.pushed && typeof s.pushed === 'object' ? (s.pushed as SyncConfig['pushed']) : {},
    };
  }

  /** The configuration record the Settings page shows. */
  status() {
    const { serverUrl, nodeToken, enabled, draining, lastSyncAt } = this.config();
    return { serverUrl, nodeToken, enabled, draining, lastSyncAt, lastError: this.lastError };
  }

  /** sync_set_config: any of {enabled}, {serverUrl}, {nodeToken}. */
  setConfig(args: Record<string, unknown>) {
    const change: Section = {};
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
  base(cfg: SyncConfig): string {
    return checkServiceUrl(cfg.serverUrl || DEFAULT_SERVER, 'serverUrl');
  }

  /**
   * One request to the server with the node token; resolves with its JSON
   * object. 5xx, 429, network failures and time-outs are retried with a
   * doubling pause; 401 throws UnauthorizedError at once; other answers
   * outside 2xx, an answer over 8 MB, a redirect or an answer that is not a
   * JSON object fail with a readable text.
   */
  async request(method: string, route: string, body?: unknown): Promise<Record<string, unknown>> {
    const cfg = this.config();
    if (!cfg.nodeToken) throw new Error('set the node token first');
    const url = this.base(cfg) + API + route;
    let last = '';
    for (let attempt = 0; attempt < this.attempts; attempt++) {
      if (attempt) await sleep(this.retryMs * 2 ** (attempt - 1));
      if (this.closed) throw new Error('the engine is stopping');
      let answer: Answer;
      try {
        answer = await fetchBounded(
          url,
          {
            method,
            headers: {
              Authorization: `Bearer ${cfg.nodeToken}`,
              Accept: 'application/json',
              'User-Agent': `Korvane/${(this.deps.env && this.deps.env.KORVANE_VERSION) || 'dev'}`,
              ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
            },
            body: body === undefined ? undefined : JSON.stringify(body),
          },
          LIMITS,
        );
      } catch (err) {
        if (!(err instanceof ServiceError)) throw err;
        last = err.message;
        if (err.transient) continue;
        break;
      }
      if (answer.ok) return objectOf(answer, 'the sync server');
      if (answer.status === 401) throw new UnauthorizedError();
      const value = jsonOf(answer) as { error?: unknown } | undefined;
      const message = value && typeof value.error === 'string' ? `: ${value.error.slice(0, 300)}` : '';
      last = `the sync server answered HTTP ${answer.status}${message}`;
      if (answer.status < 500 && answer.status !== 429) break;
    }
    throw new Error(last);
  }

  /** Runs `fn` after every earlier push of the same channel has ended. */
  serial<T>(handle: string, fn: () => Promise<T>): Promise<T> {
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
  pushChannel(input: unknown): Promise<number> {
    const handle = canonicalHandle(input);
    if (!handle) return Promise.reject(new Error(`not a channel handle: ${input}`));
    return this.serial(handle, () => this.pushNow(handle));
  }

  async pushNow(handle: string): Promise<number> {
    const archive = this.deps.archive;
    if (!archive) throw new Error('the post archive is unavailable');
    const cfg = this.config();
    const server = this.base(cfg);
    const known = archive.channels().find((c) => c.handle === handle);
    if (!known) throw new Error(`nothing archived for ${handle} yet`);
    const mark = (cfg.pushed[server] && cfg.pushed[server][handle]) || null;
    const sentAtMark = new Set<number>(mark && Array.isArray(mark.ids) ? mark.ids : []);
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
      const pushed = (s.pushed && typeof s.pushed === 'object' ? s.pushed : {}) as SyncConfig['pushed'];
      pushed[server] = { ...(pushed[server] || {}), [handle]: { at, ids } };
      return { ...s, pushed, lastSyncAt: new Date().toISOString() };
    });
    return fresh.length;
  }

  /** Handles of the tracked channels the archive holds posts of. */
  async pushable(): Promise<string[]> {
    const archived = new Map((this.deps.archive ? this.deps.archive.channels() : []).map((c) => [c.handle, c]));
    let list: unknown = null;
    try {
      list = this.deps.store ? await this.deps.store.get('channels') : null;
    } catch (err) {
      this.log(`sync: channel list unreadable, pushing every archived channel: ${(err as Error).message}`);
    }
    const handles = Array.isArray(list) ? list.map((r) => (r ? canonicalHandle(r.handle) : null)).filter((h): h is string => Boolean(h)) : [...archived.keys()];
    return [...new Set(handles)].filter((h) => (archived.get(h)?.postCount || 0) > 0);
  }

  /** sync_push_all: {results: [{handle, ok, posts_sent, error}]}, handle without "@". */
  async pushAll() {
    if (!this.config().nodeToken) throw new Error('set the node token first');
    const results: Array<{ handle: string; ok: boolean; posts_sent: number; error: string | null }> = [];
    let refusal: string | null = null;
    for (const handle of await this.pushable()) {
      const entry = { handle: handle.slice(1), ok: false, posts_sent: 0, error: null as string | null };
      if (refusal) entry.error = refusal;
      else {
        try {
          entry.posts_sent = await this.pushChannel(handle);
          entry.ok = true;
        } catch (err) {
          entry.error = (err as Error).message;
          if (err instanceof UnauthorizedError) refusal = this.refused(err);
        }
      }
      results.push(entry);
    }
    if (!refusal && results.some((r) => r.ok)) this.lastError = null;
    return { results };
  }

  /** sync_push_channel_auto: a push after the page's scan, only when sync is on. */
  async pushAuto(handle: unknown): Promise<null> {
    const cfg = this.config();
    if (!cfg.enabled || !cfg.nodeToken) return null;
    try {
      await this.pushChannel(handle);
    } catch (err) {
      if (err instanceof UnauthorizedError) this.refused(err);
      else this.log(`sync: push of ${String(handle)} failed: ${(err as Error).message}`);
      throw err;
    }
    return null;
  }

  /** A 401: remembered, logged, and draining stops, since nothing can be pushed. */
  refused(err: UnauthorizedError): string {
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
    if (this.drainTimer) clearTimeout(this.drainTimer);
    this.drainTimer = null;
    return this.status();
  }

  scheduleDrain(ms: number): void {
    if (this.drainTimer) clearTimeout(this.drainTimer);
    const run = ++this.drainRun;
    this.drainTimer = setTimeout(() => {
      this.drainTimer = null;
      this.draining = this.drainOnce(run)
        .catch((err) => {
          if (err instanceof UnauthorizedError) this.refused(err);
          else {
            this.lastError = (err as Error).message;
            this.log(`sync: drain: ${(err as Error).message}`);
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
  async drainOnce(run: number): Promise<void> {
    const answer = await this.request('GET', '/queue');
    const requests: Array<{ id?: unknown; handle?: unknown } | null> = Array.isArray(answer.requests) ? answer.requests.slice(0, DRAIN_ROUND) : [];
    for (const r of requests) {
      if (run !== this.drainRun || this.closed) return;
      if (!r || (typeof r.id !== 'string' && typeof r.id !== 'number')) continue;
      const handle = canonicalHandle(r.handle);
      const report = { ok: false, posts_sent: 0, error: null as string | null };
      if (!handle) report.error = `not a channel handle: ${String(r.handle)}`;
      else {
        if (!this.deps.credentials || !this.deps.credentials()) {
          // Nothing can be fetched before the page has signed in; the
          // request stays queued for a later poll.
          this.lastError = 'waiting for Korvane to sign in to Telegram before fetching requested channels';
          return;
        }
        try {
          // One at a time here, so past the agent API's limit too; a refresh
          // of the same channel already running is joined.
          await this.refreshes.run(handle, { overLimit: true });
          report.posts_sent = await this.pushChannel(handle);
          report.ok = true;
        } catch (err) {
          if (err instanceof UnauthorizedError) throw err;
          report.error = (err as Error).message;
          this.log(`sync: requested channel ${handle} failed: ${report.error}`);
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

  shutdown(): void {
    this.closed = true;
    this.drainRun++;
    if (this.drainTimer) clearTimeout(this.drainTimer);
    this.drainTimer = null;
  }
}

/** The cloud sync commands. */
export function createSyncService(deps: SyncDeps): ServicePart & { sync: SyncClient } {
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

