// The durable key-value store behind store_get / store_set / store_delete.
// Values are kept as their JSON text in UTF-8 bytes; a read hands those bytes
// back untouched, so a large post cache is neither decoded nor parsed just to
// be written out again.
import type { Statement } from 'better-sqlite3';
import { DB_FILE, databaseFile, openDatabase, type Connection } from './database.cjs';
import type { JsonValue } from '../shared/contract.js';

export { DB_FILE };

export class Store {
  /** engine.db's path. */
  readonly file: string;
  readonly db: Connection;
  private readonly q: {
    get: Statement<[string], Buffer | string>;
    set: Statement<[string, Buffer]>;
    del: Statement<[string]>;
    stateGet: Statement<[string], string>;
    stateSet: Statement<[string, string]>;
    stateDel: Statement<[string]>;
  };

  /**
   * Opens (creating when missing) the database in `dir`, as the store's
   * connection: every write is on disk before it returns.
   */
  constructor(dir: string, { log }: { log?: (msg: string) => void } = {}) {
    this.file = databaseFile(dir);
    this.db = openDatabase(this.file, { role: 'store', busyMs: 5000, log });
    this.q = {
      get: this.db.prepare<[string], Buffer | string>('SELECT value FROM kv WHERE key = ?').pluck(),
      set: this.db.prepare<[string, Buffer]>('INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value'),
      del: this.db.prepare<[string]>('DELETE FROM kv WHERE key = ?'),
      stateGet: this.db.prepare<[string], string>('SELECT value FROM engine_state WHERE key = ?').pluck(),
      stateSet: this.db.prepare<[string, string]>(
        'INSERT INTO engine_state (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value',
      ),
      stateDel: this.db.prepare<[string]>('DELETE FROM engine_state WHERE key = ?'),
    };
  }

  /** The stored JSON of `key` as UTF-8 bytes, or null when nothing is stored. */
  getRaw(key: string): Buffer | null {
    const raw = this.q.get.get(key);
    if (raw === undefined) return null;
    // Values written by the first versions are text.
    return typeof raw === 'string' ? Buffer.from(raw) : raw;
  }

  /** The stored value of `key`, parsed; null when nothing is stored. */
  get(key: string): JsonValue {
    const raw = this.getRaw(key);
    return raw === null ? null : (JSON.parse(raw.toString('utf8')) as JsonValue);
  }

  /** Stores `value` (any JSON value) under `key`, replacing what was there. */
  set(key: string, value: JsonValue): void {
    this.setText(key, JSON.stringify(value));
  }

  /** Stores the JSON text of one value under `key`. */
  setText(key: string, text: string): void {
    this.q.set.run(key, Buffer.from(text));
  }

  /** Removes `key`; removing a missing key is not an error. */
  delete(key: string): void {
    this.q.del.run(key);
  }

  /** The engine's own records (session and the like), apart from the page's keys. */
  getState(key: string): JsonValue {
    const text = this.q.stateGet.get(key);
    return text === undefined ? null : (JSON.parse(text) as JsonValue);
  }

  /** Keeps an engine record; null removes it. */
  setState(key: string, value: JsonValue | undefined): void {
    if (value === null || value === undefined) this.q.stateDel.run(key);
    else this.q.stateSet.run(key, JSON.stringify(value));
  }

  close(): void {
    if (!this.db.open) return;
    try {
      this.db.pragma('wal_checkpoint(TRUNCATE)');
    } catch {
      // Another connection may hold the database; the WAL is replayed on next open.
    }
    this.db.close();
  }
}
