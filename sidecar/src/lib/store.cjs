'use strict';
// The durable key-value store behind store_get / store_set / store_delete.
// Values are kept as their JSON text in UTF-8 bytes; a read hands those bytes
// back untouched, so a large post cache is neither decoded nor parsed just to
// be written out again.
const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');

const DB_FILE = 'engine.db';

class Store {
  /**
   * Opens (creating when missing) the database in `dir`. The folder and the
   * database files are made readable by the user alone: they hold the session.
   */
  constructor(dir) {
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    this.file = path.join(dir, DB_FILE);
    // Create the file ourselves so its mode is right before SQLite touches it;
    // SQLite gives the -wal and -shm files the same mode as the database.
    fs.closeSync(fs.openSync(this.file, 'a', 0o600));
    fs.chmodSync(this.file, 0o600);
    this.db = new Database(this.file);
    // Post caches are a few hundred KB: larger pages mean fewer writes per
    // commit. Takes effect only when the database is created.
    this.db.pragma('page_size = 16384');
    this.db.pragma('journal_mode = WAL');
    // Checkpoint every ~4 MB of log and keep the log file from growing past 8 MB.
    this.db.pragma('wal_autocheckpoint = 256');
    this.db.pragma('journal_size_limit = 8388608');
    // FULL: a commit is on disk before the reply that acknowledges it is written.
    this.db.pragma('synchronous = FULL');
    this.db.pragma('busy_timeout = 5000');
    // kv is an ordinary rowid table with an index on key. A WITHOUT ROWID
    // table keeps the whole row inside its key b-tree, and finding a row whose
    // value spills onto overflow pages loads the entire value just to compare
    // keys: every get and set of a 300 KB post cache read it in full.
    this.db.exec(`
      CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);
      CREATE TABLE IF NOT EXISTS engine_state (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;
    `);
    this.migrateKv();
    this.q = {
      get: this.db.prepare('SELECT value FROM kv WHERE key = ?').pluck(),
      set: this.db.prepare('INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value'),
      del: this.db.prepare('DELETE FROM kv WHERE key = ?'),
      stateGet: this.db.prepare('SELECT value FROM engine_state WHERE key = ?').pluck(),
      stateSet: this.db.prepare('INSERT INTO engine_state (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value'),
      stateDel: this.db.prepare('DELETE FROM engine_state WHERE key = ?'),
    };
  }

  /** Moves the page's values out of a kv table made WITHOUT ROWID by earlier versions. */
  migrateKv() {
    const sql = this.db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'kv'").pluck().get();
    if (!/WITHOUT\s+ROWID/i.test(sql)) return;
    this.db.transaction(() => {
      this.db.exec(`
        CREATE TABLE kv_rowid (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);
        INSERT INTO kv_rowid (key, value) SELECT key, value FROM kv;
        DROP TABLE kv;
        ALTER TABLE kv_rowid RENAME TO kv;
      `);
    })();
  }

  /** The stored JSON of `key` as UTF-8 bytes, or null when nothing is stored. */
  getRaw(key) {
    const raw = this.q.get.get(key);
    if (raw === undefined) return null;
    return typeof raw === 'string' ? Buffer.from(raw) : raw;
  }

  /** The stored value of `key`, parsed; null when nothing is stored. */
  get(key) {
    const raw = this.getRaw(key);
    return raw === null ? null : JSON.parse(raw.toString('utf8'));
  }

  /** Stores `value` (any JSON value) under `key`, replacing what was there. */
  set(key, value) {
    this.q.set.run(key, Buffer.from(JSON.stringify(value)));
  }

  /** Stores the JSON text `raw` (UTF-8 bytes, already known to be one valid JSON value) under `key`. */
  setRaw(key, raw) {
    this.q.set.run(key, raw);
  }

  /** Removes `key`; removing a missing key is not an error. */
  delete(key) {
    this.q.del.run(key);
  }

  /** The engine's own records (session and the like), apart from the page's keys. */
  getState(key) {
    const text = this.q.stateGet.get(key);
    return text === undefined ? null : JSON.parse(text);
  }

  setState(key, value) {
    if (value === null || value === undefined) this.q.stateDel.run(key);
    else this.q.stateSet.run(key, JSON.stringify(value));
  }

  close() {
    if (!this.db.open) return;
    try {
      this.db.pragma('wal_checkpoint(TRUNCATE)');
    } catch {
      // Another connection may hold the database; the WAL is replayed on next open.
    }
    this.db.close();
  }
}

module.exports = { Store, DB_FILE };
