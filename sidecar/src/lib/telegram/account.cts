// The account's connection to Telegram: one client for the credentials in
// use, made on first need from the saved storage, and closed again when no
// command needs it (at once after a failed connection, after IDLE_MS
// otherwise), so an engine without a route to Telegram does not keep dialling.
// Every command's Telegram work runs through `run`: a time limit, failure
// texts the page reads, and a dead session forgotten.
import type { BaseTelegramClient, TelegramClient } from '@mtcute/node';
import { makeClient, lastError, privateJournal } from './client.cjs';
import { RequestBudget } from './budget.cjs';
import { failureText, sessionGone, textError } from './errors.cjs';
import { Sessions, type SessionRecord } from './session.cjs';

/** App credentials of a command. */
export interface Creds {
  apiId: number;
  apiHash: string;
}

/** A client nobody used for this long is closed. */
export const IDLE_MS = 5 * 60_000;

const NETWORK_TEXT = /^Cannot connect to Telegram/;

export class Account {
  readonly budget = new RequestBudget();
  private client: TelegramClient | null = null;
  private key: string | null = null;
  private making: Promise<TelegramClient> | null = null;
  private busy = 0;
  private idle: NodeJS.Timeout | null = null;
  private dc: number | null = null;
  /** Why Telegram ended the sign-in (the failure text), until the next sign-in. */
  gone: string | null = null;

  constructor(
    readonly sessions: Sessions,
    private readonly log: (text: string) => void,
    private readonly timeoutMs: number,
  ) {}

  /** The client for these credentials, made (from the saved storage) on first use. */
  clientFor(creds: Creds): Promise<TelegramClient> {
    const key = `${creds.apiId}:${creds.apiHash}`;
    if (this.key === key && this.making) return this.making;
    // Set before any wait, so that commands arriving together share one client.
    const closing = this.close();
    this.key = key;
    const making = (async () => {
      await closing;
      const client = await makeClient({ ...creds, storagePath: this.sessions.storagePath, budget: this.budget, log: this.log });
      // The storage is opened now: the peer cache is read before any request.
      await (client._client as BaseTelegramClient).prepare();
      privateJournal(this.sessions.storagePath);
      const rec = await this.sessions.get(creds.apiId);
      if (rec && rec.session) await this.moveSessionText(client, rec);
      return client;
    })();
    this.making = making;
    making.then(
      (c) => {
        if (this.making === making) this.client = c;
        else c.destroy().catch(() => {});
      },
      () => {
        if (this.making === making) {
          this.making = null;
          this.key = null;
        }
      },
    );
    return making;
  }

  /**
   * An earlier engine's session text goes into the library's storage, once
   * (the library takes it only while the storage holds no auth key).
   */
  private async moveSessionText(client: TelegramClient, rec: SessionRecord): Promise<void> {
    try {
      await client.importSession(rec.session as string, false);
      await flushStorage(client);
    } catch (err) {
      this.log(`the saved Telegram session could not be read; signed out (${(err as Error)?.name})`);
      await this.sessions.save(null);
      return;
    }
    const { session: _text, ...kept } = rec;
    await this.sessions.save(kept);
  }

  /** Holds the client open (a QR login waiting for its scan) until the returned function is called. */
  hold(): () => void {
    this.busy++;
    if (this.idle) clearTimeout(this.idle);
    this.idle = null;
    let held = true;
    return () => {
      if (!held) return;
      held = false;
      this.release(false);
    };
  }

  private release(failedToConnect: boolean): void {
    this.busy--;
    if (this.busy > 0 || !this.client) return;
    if (this.idle) clearTimeout(this.idle);
    this.idle = setTimeout(() => void this.close(), failedToConnect ? 0 : IDLE_MS);
    this.idle.unref();
  }

  /**
   * Runs `work` with the client within the time limit. A failure becomes the
   * page's text; one that says the sign-in is gone forgets it here.
   */
  async run<T>(creds: Creds, method: string, work: (client: TelegramClient) => Promise<T>): Promise<T> {
    this.busy++;
    if (this.idle) clearTimeout(this.idle);
    this.idle = null;
    let failedToConnect = false;
    let timer: NodeJS.Timeout | undefined;
    let client: TelegramClient | null = null;
    const limit = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        const last = client && (lastError(client) as (Error & { code?: unknown }) | undefined);
        const seconds = Math.round(this.timeoutMs / 1000);
        const why = last && typeof last.code === 'string' ? `${last.code}, ` : '';
        reject(textError(`Cannot connect to Telegram: ${why}no answer within ${seconds} s, network timeout (${method})`));
      }, this.timeoutMs);
    });
    try {
      client = await Promise.race([this.clientFor(creds), limit]);
      const result = await Promise.race([work(client), limit]);
      await this.saveIfMoved(client);
      return result;
    } catch (err) {
      const text = failureText(err, method);
      failedToConnect = NETWORK_TEXT.test(text);
      if (sessionGone(err)) {
        this.gone = text;
        await this.forget();
      }
      const e = textError(text);
      (e as unknown as { cause: unknown }).cause = err;
      throw e;
    } finally {
      clearTimeout(timer);
      this.release(failedToConnect);
    }
  }

  /** A data-centre move (or any peer learnt) is written to the storage at once, not at exit. */
  async saveIfMoved(client: TelegramClient): Promise<void> {
    try {
      await flushStorage(client);
      const dc = (client._client as BaseTelegramClient).mt.network.getPrimaryDcId();
      if (this.dc !== null && dc !== this.dc) this.log(`Telegram moved this account to data centre ${dc}; saved`);
      this.dc = dc;
    } catch {
      // Not connected yet: nothing moved.
    }
  }

  /** Closes the client, keeping the storage (the next command opens it again). */
  async close(): Promise<void> {
    if (this.idle) clearTimeout(this.idle);
    this.idle = null;
    const making = this.making;
    this.making = null;
    this.client = null;
    this.key = null;
    this.dc = null;
    if (!making) return;
    try {
      const c = await making;
      await c.destroy();
    } catch {
      // A client that never came up has nothing to close.
    }
  }

  /** Forgets the sign-in here: the client, the record and the storage file. */
  async forget(): Promise<void> {
    await this.close();
    await this.sessions.wipe();
  }

  /** The client if one is open now, without making one. */
  current(): TelegramClient | null {
    return this.client;
  }
}

/**
 * Writes the library's pending storage writes (data centre, peers, the
 * signed-in user) now. The library writes them only when it closes or at
 * process exit (its exit hooks are off, see client.cts), and an engine may be
 * killed: a data-centre move not written then costs the sign-in.
 */
export async function flushStorage(client: TelegramClient): Promise<void> {
  await (client._client as BaseTelegramClient).mt.storage.save();
}
