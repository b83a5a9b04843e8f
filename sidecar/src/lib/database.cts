// The one owner of engine.db: where it lives, how a connection to it is
// opened and tuned, and its layout, brought up to date under
// PRAGMA user_version by the numbered migrations of migrations.cts. The store
// thread has one connection; the engine's main thread has its own (the
// archive and the atlas cache), so that neither waits on the other's reads.
import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';
import { MIGRATIONS, type Migration } from './migrations.cjs';

/** The database's file name in the application data directory. */
export const DB_FILE = 'engine.db';

/** A connection to engine.db. */
export type Connection = Database.Database;

/** Who a connection is for; each has its own durability and patience. */
export type Role =
  /** The page's key-value store: a write is on disk before it is acknowledged. */
  | 'store'
  /** The engine's own tables (archive, atlas): they survive a killed process, not a power cut. */
  | 'engine';

export interface ConnectOptions {
  role: Role;
  /** How long a statement waits for another connection's lock. */
  busyMs?: number;
}

/**
 * engine.db's path in `dir`, with the folder and the file made readable by
 * the user alone (they hold the session) before SQLite touches them; SQLite
 * gives the -wal and -shm files the mode of the database.
 */
export function databaseFile(dir: string): string {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const file = path.join(dir, DB_FILE);
  fs.closeSync(fs.openSync(file, 'a', 0o600));
  fs.chmodSync(file, 0o600);
  return file;
}

/**
 * Opens a connection to `file` (engine.db's path or ':memory:') with the
 * settings of its role. Takes no lock, so it succeeds while another process
 * holds the database; `prepare` then needs one.
 */
export function connect(file: string, { role, busyMs = 5000 }: ConnectOptions): Connection {
  const db = new Database(file);
  try {
    db.pragma(`busy_timeout = ${Math.max(0, Math.floor(busyMs))}`);
    // Post caches are a few hundred KB: larger pages mean fewer writes per
    // commit. Takes effect only while the database is still empty, whichever
    // connection gets there first.
    db.pragma('page_size = 16384');
    if (role === 'store') {
      // FULL: a commit is on disk before the reply that acknowledges it is written.
      db.pragma('synchronous = FULL');
      // Checkpoint every ~4 MB of log and keep the log file from growing past 8 MB.
      db.pragma('wal_autocheckpoint = 256');
      db.pragma('journal_size_limit = 8388608');
    } else {
      db.pragma('synchronous = NORMAL');
    }
  } catch (err) {
    db.close();
    throw err;
  }
  return db;
}

/**
 * Puts the database in WAL mode and brings its layout up to date. Throws
 * SQLITE_BUSY while another connection holds a lock that keeps it from doing
 * so; calling it again later is safe.
 */
export function prepare(db: Connection, log: (msg: string) => void = () => {}): void {
  db.pragma('journal_mode = WAL');
  migrate(db, MIGRATIONS, log);
}

/** Opens and prepares a connection in one step (see connect and prepare). */
export function openDatabase(file: string, options: ConnectOptions & { log?: (msg: string) => void }): Connection {
  const db = connect(file, options);
  try {
    prepare(db, options.log);
  } catch (err) {
    db.close();
    throw err;
  }
  return db;
}

/** The layout version of a database. */
export function layoutVersion(db: Connection): number {
  return Number(db.pragma('user_version', { simple: true }));
}

/**
 * Applies the migrations above the database's user_version, in order, in one
 * write transaction that also sets user_version: a database is at one
 * version or the next, never between. Two connections preparing the same
 * file at once migrate it once (the second finds it done under the lock). A
 * database from a newer engine (a higher version) is left as it is.
 */
export function migrate(db: Connection, migrations: readonly Migration[] = MIGRATIONS, log: (msg: string) => void = () => {}): number {
  const latest = migrations.length ? migrations[migrations.length - 1].version : 0;
  if (layoutVersion(db) >= latest) return layoutVersion(db);
  return db
    .transaction(() => {
      const from = layoutVersion(db);
      if (from >= latest) return from;
      for (const m of migrations) {
        if (m.version <= from) continue;
        m.up(db);
        log(`engine.db: layout ${m.version} (${m.name})`);
      }
      db.pragma(`user_version = ${latest}`);
      return latest;
    })
    .immediate();
}

export type { Migration };
