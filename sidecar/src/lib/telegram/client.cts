// Making the MTProto client: @mtcute/node's TelegramClient over TCP, with the
// library's SQLite storage in its own file (auth keys, data centre, peer
// cache). The library is loaded on first use, so the engine starts without it.
// A test preload may change the client's options with setClientOptionsHook
// (a stub beneath the library's request logic, or data centres on 127.0.0.1).
import fs from 'node:fs';
import util from 'node:util';
import type { TelegramClient, TelegramClientOptions } from '@mtcute/node';
import type { RequestBudget } from './budget.cjs';

type Mtcute = typeof import('@mtcute/node');

let loading: Promise<Mtcute> | null = null;
let loaded: Mtcute | null = null;
/** Loads the library (its ES modules: the build it supports). */
export function loadMtcute(): Promise<Mtcute> {
  if (!loading) {
    loading = import('@mtcute/node').then((m) => {
      loaded = m;
      return m;
    });
  }
  return loading;
}

/** The library once a client was made. */
export function mtcute(): Mtcute {
  if (!loaded) throw new Error('the MTProto library is not loaded yet');
  return loaded;
}

type OptionsHook = (opts: TelegramClientOptions) => TelegramClientOptions | Promise<TelegramClientOptions>;
let hook: OptionsHook | null = null;

/** Lets a test preload adjust every client's options; null restores the plain ones. */
export function setClientOptionsHook(h: OptionsHook | null): void {
  hook = h;
}

/** First wait before reconnecting after a lost or refused connection. */
export const RECONNECT_FIRST_MS = 1000;
/** The wait doubles after each failure up to this. */
export const RECONNECT_CAP_MS = 60_000;

/**
 * How long the library waits before dialling again: at once after a
 * connection that worked, then 1 s doubling to 60 s while connecting fails.
 * (The library's own default retries every 5 s at most; with connections
 * refused at once that is still a steady drain for nothing.)
 */
export function reconnectWait({ previousWait }: { previousWait: number | null }): number {
  if (previousWait === null) return 0;
  if (previousWait === 0) return RECONNECT_FIRST_MS;
  return Math.min(RECONNECT_CAP_MS, previousWait * 2);
}

/** Creates the storage file readable by the user alone before the library opens it. */
function privateFile(file: string): void {
  fs.closeSync(fs.openSync(file, 'a', 0o600));
  fs.chmodSync(file, 0o600);
}

export interface ClientParams {
  apiId: number;
  apiHash: string;
  storagePath: string;
  budget: RequestBudget;
  log: (text: string) => void;
}

let platform: InstanceType<Mtcute['NodePlatform']> | null = null;
function quietPlatform(m: Mtcute): InstanceType<Mtcute['NodePlatform']> {
  if (!platform) {
    platform = new m.NodePlatform();
    platform.beforeExit = () => () => {};
  }
  return platform;
}

/** A client for these app credentials on the storage file `storagePath`. */
export async function makeClient({ apiId, apiHash, storagePath, budget, log }: ClientParams): Promise<TelegramClient> {
  const m = await loadMtcute();
  if (storagePath !== ':memory:') privateFile(storagePath);
  let opts: TelegramClientOptions = {
    apiId,
    apiHash,
    storage: new m.SqliteStorage(storagePath),
    // The engine saves and closes the storage itself: the library's exit hooks
    // would take SIGTERM and SIGINT from the engine's own handlers.
    platform: quietPlatform(m),
    storageOptions: { cleanup: false },
    // No update loop (the engine reads history on demand), but the server's
    // updates still arrive: updateLoginToken tells a QR login it was scanned.
    updates: false,
    logLevel: 1,
    reconnectionStrategy: reconnectWait,
    network: {
      middlewares: [
        ...m.networkMiddlewares.basic({
          // A flood wait is never slept through inside a request: a command fails
          // at once with the seconds, a background pass sleeps on its own terms.
          // The waiter still answers a method under a known wait without sending it.
          floodWaiter: { maxWait: 0 },
          // Telegram's internal errors are retried twice, not for ever; AUTH_RESTART
          // (a 500) ends the sign-in step and is never resent.
          internalErrors: { maxRetries: 2, exceptErrors: ['AUTH_RESTART'] },
        }),
        // Innermost: every request actually sent takes a token of its family.
        async (ctx, next) => {
          await budget.take(ctx.request._);
          return next(ctx);
        },
      ],
    },
    initConnectionOptions: { deviceModel: 'Korvane (Linux)', appVersion: process.env.KORVANE_VERSION || 'dev' },
  };
  if (hook) opts = await hook(opts);
  const client = new m.TelegramClient(opts);
  // The library's errors go to our log (nothing secret at this level), a
  // repeated one at most once a minute.
  const seen = new Map<string, number>();
  client.log.mgr.handler = (_color, _level, tag, fmt, args) => {
    let text: string;
    try {
      text = util.format(String(fmt), ...(args || []).map((a) => (a instanceof Error ? (a as { code?: string }).code || a.message : a)));
    } catch {
      text = String(fmt);
    }
    text = `mtcute ${tag}: ${text.split('\n')[0]}`.slice(0, 300);
    const now = Date.now();
    if (now - (seen.get(text) || 0) < 60_000) return;
    seen.set(text, now);
    log(text);
  };
  client.onError.add((err) => {
    lastErrors.set(client, err);
  });
  return client;
}

/** SQLite's journal files of the storage, once it is open, readable by the user alone too. */
export function privateJournal(storagePath: string): void {
  if (storagePath === ':memory:') return;
  for (const suffix of ['-wal', '-shm']) {
    try {
      fs.chmodSync(storagePath + suffix, 0o600);
    } catch {
      // Not there (yet): SQLite makes them inside the user-only folder.
    }
  }
}

const lastErrors = new WeakMap<TelegramClient, Error>();

/** The client's last connection error, for a "Cannot connect" text. */
export function lastError(client: TelegramClient): Error | undefined {
  return lastErrors.get(client);
}
