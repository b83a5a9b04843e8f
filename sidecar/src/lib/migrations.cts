// The numbered layouts of engine.db. Each migration takes a database at the
// version before it to its own version; they run in order, in one write
// transaction, under PRAGMA user_version (see database.cts). A migration is
// never edited once shipped: a change of layout is a new entry at the end.
import type { Database } from 'better-sqlite3';
import { backfillFromText } from './links/tables.cjs';
import { ALERT_TABLES } from './links/alerts.cjs';

/** One step of the layout. */
export interface Migration {
  /** The user_version the database has once this step is done. */
  version: number;
  /** What the step does, for the log. */
  name: string;
  up(db: Database): void;
}

/** Milliseconds since 1970 of an ISO time text in SQL (for tables written before times were numbers). */
const MS = (col: string): string => `coalesce(CAST(round(unixepoch(${col}, 'subsec') * 1000) AS INTEGER), 0)`;

const POSTS = `id INTEGER PRIMARY KEY, handle TEXT NOT NULL, raw_id INTEGER NOT NULL, published_at TEXT, text TEXT NOT NULL,
  has_media INTEGER NOT NULL DEFAULT 0, media_kind TEXT, media_path TEXT, edited_at TEXT, grouped_id TEXT, first_seen_at TEXT NOT NULL,
  UNIQUE (handle, raw_id)`;
const FIGURES = `post_id INTEGER PRIMARY KEY, views INTEGER, forwards INTEGER, reactions INTEGER, reactions_breakdown TEXT, replies INTEGER,
  updated_at TEXT NOT NULL, last_snapshot INTEGER`;
const SNAPSHOTS = 'id INTEGER PRIMARY KEY, post_id INTEGER NOT NULL, prev INTEGER, at INTEGER NOT NULL, views INTEGER, forwards INTEGER, reactions INTEGER';

const exists = (db: Database, name: string): boolean =>
  !!db.prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?").pluck().get(name);

/**
 * The page's keys: an ordinary rowid table. The first versions made kv
 * WITHOUT ROWID, which keeps the whole row inside its key b-tree, so finding a
 * row whose value spills onto overflow pages loaded the entire value just to
 * compare keys (every get and set of a 300 KB post cache read it in full).
 */
function keyValueTables(db: Database): void {
  const sql = db.prepare("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'kv'").pluck().get();
  if (typeof sql === 'string' && /WITHOUT\s+ROWID/i.test(sql)) {
    db.exec(`
      CREATE TABLE kv_rowid (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);
      INSERT INTO kv_rowid (key, value) SELECT key, value FROM kv;
      DROP TABLE kv;
      ALTER TABLE kv_rowid RENAME TO kv;
    `);
  }
  db.exec(`
    CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);
    CREATE TABLE IF NOT EXISTS engine_state (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;
  `);
}

/**
 * Archives written when posts carried their figures, and snapshots named
 * their post by handle and message id with text times, move to narrow tables:
 * every post keeps its rowid as its id and every snapshot its rowid, chained
 * per post in the order they were written.
 */
function narrowArchive(db: Database): void {
  const wide = db.prepare("SELECT count(*) FROM pragma_table_info('archive_posts') WHERE name = 'views'").pluck().get();
  if (!wide) return;
  const snapshots = exists(db, 'archive_post_snapshots');
  db.exec(`
    CREATE TABLE archive_posts_next (${POSTS});
    INSERT INTO archive_posts_next (id, handle, raw_id, published_at, text, has_media, media_kind, media_path, edited_at, grouped_id, first_seen_at)
      SELECT rowid, handle, raw_id, published_at, text, has_media, media_kind, media_path, edited_at, grouped_id, first_seen_at FROM archive_posts ORDER BY rowid;
    CREATE TABLE archive_post_snapshots_next (${SNAPSHOTS});
    ${
      snapshots
        ? `INSERT INTO archive_post_snapshots_next (id, post_id, prev, at, views, forwards, reactions)
             SELECT s.rowid, p.rowid, lag(s.rowid) OVER (PARTITION BY p.rowid ORDER BY s.rowid), ${MS('s.at')}, s.views, s.forwards, s.reactions
             FROM archive_post_snapshots s JOIN archive_posts p ON p.handle = s.handle AND p.raw_id = s.raw_id ORDER BY s.rowid;
           DROP TABLE archive_post_snapshots;`
        : ''
    }
    CREATE TABLE archive_post_figures (${FIGURES});
    INSERT INTO archive_post_figures (post_id, views, forwards, reactions, reactions_breakdown, replies, updated_at, last_snapshot)
      SELECT p.rowid, p.views, p.forwards, p.reactions, p.reactions_breakdown, p.replies, p.updated_at, l.last
      FROM archive_posts p LEFT JOIN (SELECT post_id, max(id) AS last FROM archive_post_snapshots_next GROUP BY post_id) l ON l.post_id = p.rowid
      ORDER BY p.rowid;
    DROP TABLE archive_posts;
    ALTER TABLE archive_posts_next RENAME TO archive_posts;
    ALTER TABLE archive_post_snapshots_next RENAME TO archive_post_snapshots;
  `);
}

/**
 * The post archive. Posts keep their text and what rarely changes; the
 * figures that move with every read live in a narrow table keyed by the
 * post's id. A post's snapshots are a chain: its figures name the latest
 * (`last_snapshot`), each snapshot the one before (`prev`, always a smaller
 * id), so a snapshot is one row appended at the end of its table and no index
 * entry.
 */
function archiveTables(db: Database): void {
  narrowArchive(db);
  db.exec(`
    CREATE TABLE IF NOT EXISTS archive_channels (
      handle TEXT PRIMARY KEY NOT NULL,
      name TEXT,
      subs INTEGER,
      last_seen_at TEXT,
      post_count INTEGER NOT NULL DEFAULT 0,
      text_version INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE IF NOT EXISTS archive_posts (${POSTS});
    CREATE INDEX IF NOT EXISTS archive_posts_published ON archive_posts (handle, published_at);
    CREATE TABLE IF NOT EXISTS archive_post_figures (${FIGURES});
    CREATE TABLE IF NOT EXISTS archive_channel_snapshots (handle TEXT NOT NULL, at TEXT NOT NULL, subs INTEGER NOT NULL);
    CREATE INDEX IF NOT EXISTS archive_channel_snapshots_handle ON archive_channel_snapshots (handle, at);
    CREATE TABLE IF NOT EXISTS archive_post_snapshots (${SNAPSHOTS});
  `);
}

/** The content atlas: embeddings per model and text hash, a full-text index of the archive, finished maps. */
function atlasTables(db: Database): void {
  db.exec(`
    CREATE TABLE IF NOT EXISTS atlas_embeddings (
      model TEXT NOT NULL, hash TEXT NOT NULL, vec BLOB NOT NULL,
      PRIMARY KEY (model, hash)) WITHOUT ROWID;
    CREATE VIRTUAL TABLE IF NOT EXISTS atlas_fts USING fts5(
      text, handle UNINDEXED, raw_id UNINDEXED, tokenize = 'unicode61 remove_diacritics 2');
    CREATE TABLE IF NOT EXISTS atlas_fts_state (handle TEXT PRIMARY KEY, version TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS atlas_maps (key TEXT PRIMARY KEY, version TEXT NOT NULL, result TEXT NOT NULL);
  `);
}

/**
 * Which full-text rows hold each channel's posts. The channel is an
 * unindexed column of the full-text table, so replacing a channel's rows by
 * it read every row of every channel (a scan of 500,000 posts for each
 * channel brought up to date); by this table they are found by rowid. Rows
 * already indexed are listed once, here.
 */
function ftsRowsByChannel(db: Database): void {
  db.exec(`
    CREATE TABLE IF NOT EXISTS atlas_fts_rows (handle TEXT NOT NULL, fts_rowid INTEGER NOT NULL, PRIMARY KEY (handle, fts_rowid)) WITHOUT ROWID;
    INSERT OR IGNORE INTO atlas_fts_rows (handle, fts_rowid) SELECT handle, rowid FROM atlas_fts;
  `);
}

/** Every layout in order. */
export const MIGRATIONS: readonly Migration[] = [
  {
    // Databases before numbered layouts (user_version 0) were set up by three
    // modules, each on its own; this brings any of their layouts, or an empty
    // file, to theirs of today.
    version: 1,
    name: 'store, archive and atlas tables in one place',
    up(db) {
      keyValueTables(db);
      archiveTables(db);
      atlasTables(db);
    },
  },
  {
    // What links posts: forward origins, mentions and link domains. Posts
    // already archived get what their text shows; their forward origins
    // come with the next read of each (the archive keeps no raw messages).
    version: 2,
    name: 'post links: forward origins, mentions, link domains; alert rules',
    up(db) {
      backfillFromText(db);
      db.exec(ALERT_TABLES);
    },
  },
  {
    version: 3,
    name: 'full-text rows found by channel',
    up: ftsRowsByChannel,
  },
];
