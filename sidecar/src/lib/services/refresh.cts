// A channel refresh the engine starts itself (agent API, cloud sync drain):
// through the backend, with the app credentials the page last used, so the
// archive records what comes back exactly as for the page's own refreshes.
// All of them draw on the one Telegram account, so a refresh of a channel
// already running is joined rather than started again, and only a few run
// at once.

import type { ServiceDeps } from './types.cjs';

export class NoCredentialsError extends Error {
  constructor() {
    super('Korvane has not signed in to Telegram since it started: open it and let it load a channel first');
  }
}

/** Too many refreshes running; try again after `retryAfterS` seconds. */
export class RefreshBusyError extends Error {
  constructor(
    readonly limit: number,
    readonly retryAfterS: number,
  ) {
    super(`${limit} channel refreshes are running already; try again in ${retryAfterS} s`);
  }
}

export interface RefreshResult {
  handle: string;
  mode: 'refresh' | 'scan';
  new_posts: number;
  refreshed_posts: number;
  subscribers_count: unknown;
  channel_title: unknown;
}

export type RefreshDeps = Pick<ServiceDeps, 'backend' | 'archive' | 'credentials' | 'notify' | 'log'>;

/** A refresh's summary and the backend's own answer (its posts). */
export interface RefreshAnswer {
  summary: RefreshResult;
  /** The new posts (a scan's posts when nothing was archived), as the backend sent them. */
  posts: unknown[];
}

/**
 * Refreshes `handle` ("@name"): new posts since the newest archived one, or a
 * first scan when nothing is archived.
 */
export async function refreshChannel(deps: RefreshDeps, handle: string): Promise<RefreshResult> {
  return (await refreshWithPosts(deps, handle)).summary;
}

/** refreshChannel, with the posts the backend answered. */
export async function refreshWithPosts({ backend, archive, credentials, notify, log }: RefreshDeps, handle: string): Promise<RefreshAnswer> {
  const creds = credentials ? credentials() : null;
  if (!creds) throw new NoCredentialsError();
  const username = handle.replace(/^@/, '');
  const newest = archive ? archive.posts(handle, { limit: 1 })[0] : null;
  const ctx = { notify: notify || (() => {}), log: log || (() => {}) };
  const answer = newest
    ? await backend.execute('refresh_channel', { ...creds, username, since_id: newest.raw_id }, ctx)
    : await backend.execute('scan_channel', { ...creds, username, offset_id: 0 }, ctx);
  const r = (answer && typeof answer === 'object' ? answer : {}) as Record<string, unknown>;
  const fresh = newest ? r.delta_posts : r.posts;
  return {
    summary: {
      handle,
      mode: newest ? 'refresh' : 'scan',
      new_posts: Array.isArray(fresh) ? fresh.length : 0,
      refreshed_posts: Array.isArray(r.refreshed_posts) ? r.refreshed_posts.length : 0,
      subscribers_count: r.subscribers_count ?? null,
      channel_title: r.channel_title ?? null,
    },
    posts: Array.isArray(fresh) ? fresh : [],
  };
}

/** Refreshes running at once when nothing else is said. */
export const REFRESH_LIMIT = 4;
/** What a refused caller is told to wait, in seconds. */
export const REFRESH_RETRY_AFTER_S = 10;

/** The refreshes the engine runs itself, one per channel at a time. */
export class Refreshes {
  private readonly running = new Map<string, Promise<RefreshResult>>();

  constructor(
    private readonly deps: RefreshDeps,
    readonly limit = REFRESH_LIMIT,
  ) {}

  /** How many run now. */
  get size(): number {
    return this.running.size;
  }

  /**
   * The refresh of `handle`: the one running, or a new one. A new one over
   * the limit fails with RefreshBusyError unless `overLimit` is true (a
   * caller that runs one at a time anyway, as the sync drain).
   */
  run(handle: string, { overLimit = false } = {}): Promise<RefreshResult> {
    const joined = this.running.get(handle);
    if (joined) return joined;
    if (!overLimit && this.running.size >= this.limit) return Promise.reject(new RefreshBusyError(this.limit, REFRESH_RETRY_AFTER_S));
    const started = refreshChannel(this.deps, handle).finally(() => this.running.delete(handle));
    this.running.set(handle, started);
    return started;
  }
}
