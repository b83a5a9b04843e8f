// The saved sign-in. The library's SQLite storage (telegram.session beside
// engine.db) holds the auth keys, the data centre and the peer cache; the
// engine's own record (engine_state "telegram.session") binds that storage to
// the API ID that signed in and keeps the user's name and phone for the page.
// Engines before this storage kept the whole session as a text in the record;
// such a record is moved into the storage on first use (sessionText).
import fs from 'node:fs';
import path from 'node:path';

export const SESSION_KEY = 'telegram.session';
export const STORAGE_FILE = 'telegram.session';

/** The user as the page shows them. */
export interface UserFields {
  id: string | null;
  phone: string | null;
  first_name: string | null;
  last_name: string | null;
  username: string | null;
}

/** The engine's record of a sign-in. */
export interface SessionRecord {
  api_id: number;
  user: UserFields | null;
  since?: string;
  /** A session text of an earlier engine, not yet moved into the storage. */
  session?: string;
}

/** The key-value store's state calls (engine_state). */
export interface StateStore {
  getState(key: string): Promise<unknown>;
  setState(key: string, value: unknown): Promise<unknown>;
}

export function userFields(u: { id?: unknown; phone?: unknown; firstName?: unknown; lastName?: unknown; username?: unknown } | null | undefined): UserFields {
  return {
    id: u && u.id !== undefined ? String(u.id) : null,
    phone: u && u.phone ? `+${String(u.phone).replace(/^\+/, '')}` : null,
    first_name: (u && (u.firstName as string)) || null,
    last_name: (u && (u.lastName as string)) || null,
    username: (u && (u.username as string)) || null,
  };
}

function wellFormed(rec: unknown): rec is SessionRecord {
  if (!rec || typeof rec !== 'object') return false;
  const r = rec as Partial<SessionRecord>;
  return Number.isSafeInteger(r.api_id) && (r.session === undefined || typeof r.session === 'string');
}

export class Sessions {
  /** Where the library's storage lives; null: in memory (an engine without a data folder). */
  readonly storagePath: string;
  private memory: SessionRecord | null = null;

  constructor(
    private readonly store: StateStore | null | undefined,
    appDir: string | null | undefined,
    private readonly log: (text: string) => void,
  ) {
    this.storagePath = appDir ? path.join(appDir, STORAGE_FILE) : ':memory:';
  }

  /**
   * The saved sign-in, when it was made with this API ID; a damaged record
   * reads as none. A store that cannot be read is an error, never "signed
   * out": a busy database must not cost the user their sign-in.
   */
  async get(apiId: number): Promise<SessionRecord | null> {
    const rec = this.store ? await this.readStore() : this.memory;
    if (!wellFormed(rec)) return null;
    return rec.api_id === apiId ? rec : null;
  }

  /** The record whatever its API ID (a new sign-in logs it out first). */
  async any(): Promise<SessionRecord | null> {
    const rec = this.store ? await this.readStore() : this.memory;
    return wellFormed(rec) ? rec : null;
  }

  private async readStore(): Promise<unknown> {
    try {
      return await (this.store as StateStore).getState(SESSION_KEY);
    } catch (err) {
      const e = err as Error;
      // A record that is not JSON is damaged, not unreadable (the store's
      // worker passes on the parser's text only).
      if (e && (e.name === 'SyntaxError' || /\bJSON\b/.test(e.message))) return null;
      throw new Error(/^store unavailable: /.test(e && e.message) ? e.message : `store unavailable: ${e && e.message}`);
    }
  }

  async save(rec: SessionRecord | null): Promise<void> {
    if (!this.store) {
      this.memory = rec;
      return;
    }
    try {
      await this.store.setState(SESSION_KEY, rec);
    } catch (err) {
      this.log(`could not save the Telegram session record: ${(err as Error)?.message}`);
    }
  }

  /** Forgets the sign-in here: the record and the library's storage file. */
  async wipe(): Promise<void> {
    await this.save(null);
    if (this.storagePath === ':memory:') return;
    for (const suffix of ['', '-wal', '-shm', '-journal']) {
      try {
        fs.rmSync(this.storagePath + suffix, { force: true });
      } catch (err) {
        this.log(`could not remove ${path.basename(this.storagePath + suffix)}: ${(err as Error)?.message}`);
      }
    }
  }
}
