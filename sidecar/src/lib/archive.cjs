'use strict';
// The engine's archive of every post it has fetched, for any backend. The page
// keeps at most 500 posts per channel; the archive keeps them all, with a
// subscriber snapshot each time a channel's count is read and a post snapshot
// each time a post is read with figures that differ from the last ones kept.
//
// Writes are synchronous transactions on the engine's database (WAL,
// synchronous=NORMAL), so a batch recorded before its notice or reply is sent
// survives a killed process. A batch that meets a lock (another connection writing) is
// kept in order and retried; it is never dropped for that.

const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');
const { parseUsername } = require('./handles.cjs');
const { DB_FILE } = require('./store.cjs');

/** How long a write waits for another connection's lock before it is queued for later. */
const BUSY_MS = 200;
const RETRY_MIN_MS = 250;
const RETRY_MAX_MS = 5000;
/** Rows fetched per step by postsOf, which must not hold the connection between steps. */
const PAGE = 500;
/**
 * Stored posts remembered between batches, so a refresh of posts archived a
 * moment ago compares with memory instead of reading its rows back (reading
 * 100 rows back takes longer than the rest of the batch; benchmark:
 * bench/sidecar/archive.bench.cjs, archive/decode ratio). Forgotten whenever
 * another connection has written.
 */
const KNOWN_MAX = 2000;

/** Rows per multi-row statement, largest first: a batch is cut into these. */
const CHUNKS = [64, 16, 4, 1];
/** The multi-row writes of a batch: row width and the statement around the rows. */
const MANY = {
  figures: {
    width: 8,
    head: 'INSERT INTO archive_post_figures (post_id, views, forwards, reactions, reactions_breakdown, replies, updated_at, last_snapshot) VALUES',
    tail: `ON CONFLICT(post_id) DO UPDATE SET views = excluded.views, forwards = excluded.forwards, reactions = excluded.reactions,
      reactions_breakdown = excluded.reactions_breakdown, replies = excluded.replies, updated_at = excluded.updated_at,
      last_snapshot = excluded.last_snapshot`,
  },
  snapshots: { width: 7, head: 'INSERT INTO archive_post_snapshots (id, post_id, prev, at, views, forwards, reactions) VALUES', tail: '' },
};

/** A post as readers get it: its row and its latest figures. */
const POST_SELECT = `SELECT p.raw_id, p.published_at, p.text, f.views, f.forwards, f.reactions, f.reactions_breakdown, f.replies,
  p.has_media, p.media_kind, p.media_path, p.edited_at, p.grouped_id, p.first_seen_at, f.updated_at
  FROM archive_posts p LEFT JOIN archive_post_figures f ON f.post_id = p.id`;

/** Milliseconds since 1970 of an ISO time text in SQL (for tables written before times were numbers). */
const MS = (col) => `coalesce(CAST(round(unixepoch(${col}, 'subsec') * 1000) AS INTEGER), 0)`;

/** Columns of the post tables, for the tables below and for moving an older archive into them. */
const POSTS = `id INTEGER PRIMARY KEY, handle TEXT NOT NULL, raw_id INTEGER NOT NULL, published_at TEXT, text TEXT NOT NULL,
  has_media INTEGER NOT NULL DEFAULT 0, media_kind TEXT, media_path TEXT, edited_at TEXT, grouped_id TEXT, first_seen_at TEXT NOT NULL,
  UNIQUE (handle, raw_id)`;
const FIGURES = `post_id INTEGER PRIMARY KEY, views INTEGER, forwards INTEGER, reactions INTEGER, reactions_breakdown TEXT, replies INTEGER,
  updated_at TEXT NOT NULL, last_snapshot INTEGER`;
const SNAPSHOTS = 'id INTEGER PRIMARY KEY, post_id INTEGER NOT NULL, prev INTEGER, at INTEGER NOT NULL, views INTEGER, forwards INTEGER, reactions INTEGER';

/**
 * Posts keep their text and what rarely changes; the figures that move with
 * every read live in a narrow table keyed by the post's id. A post's snapshots
 * are a chain: its figures name the latest (`last_snapshot`), each snapshot
 * the one before (`prev`, always a smaller id), so a snapshot is one row
 * appended at the end of its table and no index entry. The wide rows and the
 * text-keyed snapshot index made a refresh cost more than decoding it
 * (bench/sidecar/archive.bench.cjs, archive/decode ratio).
 */
const TABLES = `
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
  CREATE TABLE IF NOT EXISTS archive_channel_snapshots (
    handle TEXT NOT NULL,
    at TEXT NOT NULL,
    subs INTEGER NOT NULL
  );
  CREATE INDEX IF NOT EXISTS archive_channel_snapshots_handle ON archive_channel_snapshots (handle, at);
  CREATE TABLE IF NOT EXISTS archive_post_snapshots (${SNAPSHOTS});
`;

/**
 * Archives written when posts carried their figures, and snapshots named
 * their post by handle and message id with text times, move to the tables
 * above: every post keeps its rowid as its id and every snapshot its rowid,
 * chained in the order they were written. Runs inside the setup
 * transaction; false when there was nothing to move.
 */
function migrateWidePosts(db) {
  const wide = db.prepare("SELECT count(*) FROM pragma_table_info('archive_posts') WHERE name = 'views'").pluck().get();
  if (!wide) return false;
  const snapshots = db.prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'archive_post_snapshots'").pluck().get();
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
  return true;
}

/** "@name" for anything that names a channel, or null. */
function canonicalHandle(input) {
  const name = parseUsername(input);
  return name ? `@${name}` : null;
}

function isoOrNull(v) {
  if (v === null || v === undefined || v === '') return null;
  const t = typeof v === 'number' ? v : Date.parse(v);
  return Number.isFinite(t) ? new Date(t).toISOString() : null;
}

function countOrNull(v) {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return Number.isSafeInteger(n) && n >= 0 ? n : null;
}

function positiveId(v) {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

/**
 * A time as the archive keeps it (ISO text). `known` is the stored text: a
 * read that repeats it changes nothing, so it is not parsed and printed again
 * (that was a tenth of a batch; bench/sidecar/archive.bench.cjs, archive/decode
 * ratio).
 */
function isoKnown(v, known) {
  return typeof v === 'string' && v === known ? known : isoOrNull(v);
}

/** '{"emoji":<emoji>,"count":' by emoji, for breakdownText. */
const EMOJI_HEADS = new Map();
const EMOJI_HEADS_MAX = 4096;

/**
 * A reactions breakdown as the archive keeps it: the JSON text of
 * [{emoji, count}], or null when the read had none. Written out by hand with
 * each emoji's part kept: JSON.stringify of the mapped list took a quarter of
 * a batch (bench/sidecar/archive.bench.cjs, archive/decode ratio).
 */
function breakdownText(list) {
  if (!Array.isArray(list)) return null;
  let out = '';
  for (let i = 0; i < list.length; i++) {
    const r = list[i];
    if (!r || typeof r !== 'object') continue;
    const emoji = typeof r.emoji === 'string' ? r.emoji : String(r.emoji ?? '');
    let head = EMOJI_HEADS.get(emoji);
    if (head === undefined) {
      head = `{"emoji":${JSON.stringify(emoji)},"count":`;
      if (EMOJI_HEADS.size < EMOJI_HEADS_MAX) EMOJI_HEADS.set(emoji, head);
    }
    out += `${out ? ',' : ''}${head}${countOrNull(r.count) ?? 0}}`;
  }
  return `[${out}]`;
}

/**
 * A raw post of a backend in the archive's column form, or null when it has
 * no usable id. `stored` (raw id -> stored row of the channel, if any) only
 * spares normalising what the stored row already holds.
 */
function postRow(raw, stored = null) {
  if (!raw || typeof raw !== 'object') return null;
  const rawId = positiveId(raw.raw_id ?? raw.id);
  if (!rawId) return null;
  const known = stored ? stored.get(rawId) : undefined;
  const hasMedia = !!raw.has_media;
  return {
    raw_id: rawId,
    published_at: isoKnown(raw.published_at, known && known.published_at),
    text: typeof raw.text === 'string' ? raw.text : null,
    views: countOrNull(raw.views),
    forwards: countOrNull(raw.forwards),
    reactions: countOrNull(raw.reactions),
    reactions_breakdown: breakdownText(raw.reactions_breakdown),
    replies: countOrNull(raw.replies),
    has_media: hasMedia ? 1 : 0,
    media_kind: typeof raw.media_kind === 'string' && raw.media_kind ? raw.media_kind : hasMedia ? 'photo' : null,
    media_path: typeof raw.media_path === 'string' && raw.media_path ? raw.media_path : null,
    edited_at: isoKnown(raw.edited_at, known && known.edited_at),
    grouped_id: raw.grouped_id === null || raw.grouped_id === undefined || raw.grouped_id === '' ? null : String(raw.grouped_id),
  };
}

function postOut(row) {
  let breakdown = [];
  if (row.reactions_breakdown) {
    try {
      breakdown = JSON.parse(row.reactions_breakdown);
    } catch {
      breakdown = [];
    }
  }
  return {
    raw_id: row.raw_id,
    published_at: row.published_at,
    text: row.text,
    views: row.views,
    forwards: row.forwards,
    reactions: row.reactions,
    reactions_breakdown: breakdown,
    replies: row.replies,
    has_media: !!row.has_media,
    media_kind: row.media_kind,
    media_path: row.media_path,
    edited_at: row.edited_at,
    grouped_id: row.grouped_id,
    first_seen_at: row.first_seen_at,
    updated_at: row.updated_at ?? row.first_seen_at,
  };
}

/** Errors of the disk or the file that may pass: the batch is kept for a retry. */
function isTransient(err) {
  return !!err && /^SQLITE_(IOERR|FULL|CANTOPEN|PROTOCOL)/.test(String(err.code));
}

function isBusy(err) {
  return !!err && typeof err.code === 'string' && (err.code.startsWith('SQLITE_BUSY') || err.code.startsWith('SQLITE_LOCKED'));
}

class Archive {
  /**
   * Opens the archive tables in `<dir>/engine.db` (created when missing,
   * readable by the user alone).
   * @param {string} dir
   * @param {{log?: (msg: string) => void, now?: () => number}} [o]
   */
  constructor(dir, { log = () => {}, now = Date.now } = {}) {
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    this.file = path.join(dir, DB_FILE);
    fs.closeSync(fs.openSync(this.file, 'a', 0o600));
    this.log = log;
    this.now = now;
    this.db = new Database(this.file);
    this.db.pragma(`busy_timeout = ${BUSY_MS}`);
    this.q = null;
    /** Multi-row statements by kind and size, made when first needed. */
    this.manyStatements = new Map();
    /** The statements of posts() by their text. */
    this.postQueries = new Map();
    /** handle -> (raw_id -> stored row) of rows written or read by this connection, least recently used handle first. */
    this.known = new Map();
    this.knownSize = 0;
    this.dataVersion = null;
    this.queue = [];
    this.retryTimer = null;
    this.retryMs = RETRY_MIN_MS;
    // A database another connection holds locked right now gets its tables
    // on a later try; batches wait in the queue meanwhile.
    try {
      this.setup();
    } catch (err) {
      if (!isBusy(err)) throw err;
      this.log(`archive: the database is locked (${err.code}); tables are made on a later try`);
      this.scheduleRetry();
    }
  }

  /** Journal mode, tables and statements; throws SQLITE_BUSY while another connection holds a lock. */
  setup() {
    if (this.q) return true;
    this.db.pragma('journal_mode = WAL');
    this.db.pragma('synchronous = NORMAL');
    this.db
      .transaction(() => {
        if (migrateWidePosts(this.db)) this.log('archive: moved the posts\' figures and snapshots to the tables keyed by post id');
        this.db.exec(TABLES);
      })
      .immediate();
    const db = this.db;
    const q = {
      addChannel: db.prepare('INSERT INTO archive_channels (handle) VALUES (?) ON CONFLICT(handle) DO NOTHING'),
      seeChannel: db.prepare(
        'UPDATE archive_channels SET name = coalesce(?, name), subs = coalesce(?, subs), last_seen_at = ? WHERE handle = ?',
      ),
      bump: db.prepare('UPDATE archive_channels SET post_count = post_count + ?, text_version = text_version + ? WHERE handle = ?'),
      channelSnap: db.prepare('INSERT INTO archive_channel_snapshots (handle, at, subs) VALUES (?, ?, ?)'),
      insertPost: db.prepare(`
        INSERT INTO archive_posts (handle, raw_id, published_at, text, has_media, media_kind, media_path, edited_at, grouped_id, first_seen_at)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`),
      updatePost: db.prepare(
        'UPDATE archive_posts SET published_at = ?, text = ?, has_media = ?, media_kind = ?, media_path = ?, edited_at = ?, grouped_id = ? WHERE id = ?',
      ),
      lastSnapshot: db.prepare('SELECT max(id) FROM archive_post_snapshots').pluck(),
      // The stored rows of a whole batch in one statement.
      currentMany: db.prepare(`
        SELECT p.id, p.raw_id, p.published_at, p.text, p.has_media, p.media_kind, p.media_path, p.edited_at, p.grouped_id,
               f.views, f.forwards, f.reactions, f.reactions_breakdown, f.replies, f.last_snapshot
        FROM archive_posts p LEFT JOIN archive_post_figures f ON f.post_id = p.id
        WHERE p.handle = ? AND p.raw_id IN (SELECT value FROM json_each(?))`),
      channels: db.prepare('SELECT handle, name, subs, last_seen_at, post_count FROM archive_channels ORDER BY handle'),
      post: db.prepare(`${POST_SELECT} WHERE p.handle = ? AND p.raw_id = ?`),
      // The chain from the latest back; `prev < id` ends it even if a link were damaged.
      postSnaps: db.prepare(`
        WITH RECURSIVE chain(id, post_id) AS (
          SELECT f.last_snapshot, p.id FROM archive_posts p JOIN archive_post_figures f ON f.post_id = p.id WHERE p.handle = ? AND p.raw_id = ?
          UNION ALL
          SELECT s.prev, s.post_id FROM chain JOIN archive_post_snapshots s ON s.id = chain.id WHERE s.prev < s.id AND s.post_id = chain.post_id
        )
        SELECT s.at, s.views, s.forwards, s.reactions FROM chain JOIN archive_post_snapshots s ON s.id = chain.id AND s.post_id = chain.post_id
        ORDER BY s.at, s.id`),
      channelSnaps: db.prepare('SELECT at, subs FROM archive_channel_snapshots WHERE handle = ? ORDER BY at, rowid'),
      page: db.prepare(`${POST_SELECT} WHERE p.handle = ? AND p.raw_id < ? ORDER BY p.raw_id DESC LIMIT ?`),
      versions: db.prepare('SELECT handle, text_version, post_count FROM archive_channels'),
      dataVersion: db.prepare('PRAGMA data_version').pluck(),
    };
    const write = db.transaction((batches) => {
      // Another connection's commit since our last transaction may have
      // changed any stored row. Read under the write lock (BEGIN IMMEDIATE),
      // so no commit can come between this check and the batch.
      const version = q.dataVersion.get();
      if (version !== this.dataVersion) {
        this.forget();
        this.dataVersion = version;
      }
      const out = { figures: [], snapshots: [], snapshotId: q.lastSnapshot.get() ?? 0 };
      for (const b of batches) this.apply(b, out);
      this.many('figures', out.figures);
      this.many('snapshots', out.snapshots);
    });
    this.writeBatches = (batches) => {
      try {
        write.immediate(batches);
      } catch (err) {
        // What the failed transaction put in memory never reached the disk.
        this.forget();
        throw err;
      }
    };
    this.q = q;
    return true;
  }

  /** The statements, once the tables are there; null while the database is locked. */
  ready() {
    if (this.q) return this.q;
    try {
      this.setup();
    } catch (err) {
      if (!isBusy(err)) throw err;
    }
    return this.q;
  }

  // --- writing -------------------------------------------------------------

  /**
   * Records what a backend said about a channel: `channel` {name?, subs?} (a
   * subscriber count makes a snapshot) and `posts` (raw posts, upserted).
   * Written before this returns unless the database is locked; then the batch
   * waits in order for a retry. Returns true when it is on disk.
   */
  record(handle, { channel = null, posts = [] } = {}) {
    const h = canonicalHandle(handle);
    if (!h) return true;
    const rows = [];
    // What this connection last stored of these posts, to spare normalising
    // what has not changed (a hint only: the batch is compared in apply).
    // Indexed loops here and in apply: the benchmark's batches run mostly
    // before the code is optimised, where for-of costs a tenth of the JS time
    // (bench/sidecar/archive.bench.cjs, archive/decode ratio).
    const known = this.known.get(h);
    const list = Array.isArray(posts) ? posts : [];
    for (let i = 0; i < list.length; i++) {
      const row = postRow(list[i], known);
      if (row) rows.push(row);
    }
    const ch = channel && typeof channel === 'object' ? { name: typeof channel.name === 'string' && channel.name ? channel.name : null, subs: countOrNull(channel.subs) } : null;
    if (!rows.length && !ch) return true;
    const ms = this.now();
    this.queue.push({ handle: h, channel: ch, rows, at: new Date(ms).toISOString(), ms });
    return this.flush();
  }

  /** Writes every queued batch in one transaction; on a lock, schedules a retry. */
  flush() {
    if (!this.queue.length) return true;
    if (!this.db.open) return false;
    const batches = this.queue;
    try {
      this.setup();
      this.writeBatches(batches);
      this.queue = this.queue.slice(batches.length);
      this.retryMs = RETRY_MIN_MS;
      return this.queue.length === 0;
    } catch (err) {
      if (isBusy(err) || isTransient(err)) return this.waitForDatabase(err);
    }
    // Something in one batch cannot be written: write the others one by one
    // and let only that one go.
    const left = [];
    for (const b of batches) {
      try {
        this.writeBatches([b]);
      } catch (err) {
        if (isBusy(err) || isTransient(err)) {
          left.push(b);
          continue;
        }
        this.log(`archive: dropped a batch for ${b.handle} that cannot be written: ${err.message}`);
      }
    }
    this.queue = [...left, ...this.queue.slice(batches.length)];
    if (this.queue.length) return this.waitForDatabase({ code: 'SQLITE_BUSY' });
    return true;
  }

  waitForDatabase(err) {
    this.log(`archive: ${this.queue.length} batch(es) wait for the database (${err.code}); retrying in ${this.retryMs} ms`);
    this.scheduleRetry();
    return false;
  }

  scheduleRetry() {
    if (this.retryTimer) return;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.retryMs = Math.min(RETRY_MAX_MS, this.retryMs * 2);
      this.flush();
    }, this.retryMs);
    this.retryTimer.unref();
  }

  forget() {
    this.known.clear();
    this.knownSize = 0;
  }

  /** The remembered rows of a channel (made most recently used), after reading those of `rows` it lacks. */
  storedRows(handle, rows) {
    let stored = this.known.get(handle);
    if (stored) this.known.delete(handle);
    else stored = new Map();
    this.known.set(handle, stored);
    const before = stored.size;
    const missing = [];
    for (let i = 0; i < rows.length; i++) if (!stored.has(rows[i].raw_id)) missing.push(rows[i].raw_id);
    if (missing.length) for (const r of this.q.currentMany.all(handle, JSON.stringify(missing))) stored.set(r.raw_id, r);
    this.knownSize += stored.size - before;
    return stored;
  }

  /** Keeps the remembered rows within KNOWN_MAX, dropping the least recently used channels. */
  trimKnown() {
    for (const [handle, stored] of this.known) {
      if (this.knownSize <= KNOWN_MAX) break;
      this.known.delete(handle);
      this.knownSize -= stored.size;
    }
  }

  /**
   * Runs one multi-row statement of `kind` per chunk of `params` (flat, as
   * wide as the kind's rows). One statement per chunk instead of one per row
   * spares a third of the figures' and snapshots' cost (bench/sidecar/archive.bench.cjs,
   * archive/decode ratio).
   */
  many(kind, params) {
    const { width, head, tail } = MANY[kind];
    let at = 0;
    for (const size of CHUNKS) {
      while (params.length - at >= size * width) {
        const key = `${kind}:${size}`;
        let stmt = this.manyStatements.get(key);
        if (!stmt) {
          const row = `(${new Array(width).fill('?').join(', ')})`;
          stmt = this.db.prepare(`${head} ${new Array(size).fill(row).join(', ')} ${tail}`);
          this.manyStatements.set(key, stmt);
        }
        stmt.run(params.slice(at, at + size * width));
        at += size * width;
      }
    }
  }

  /**
   * One batch inside the write transaction. Posts are written at once; their
   * figures and snapshots go to `out` ({figures, snapshots} as flat
   * parameters, `snapshotId` the last id given out), written after the batches.
   */
  apply({ handle, channel, rows, at, ms }, out) {
    const q = this.q;
    q.addChannel.run(handle);
    if (channel) {
      q.seeChannel.run(channel.name, channel.subs, at, handle);
      if (channel.subs !== null) q.channelSnap.run(handle, at, channel.subs);
    }
    let added = 0;
    let textChanged = 0;
    const stored = this.storedRows(handle, rows);
    for (let i = 0; i < rows.length; i++) {
      const row = rows[i];
      let cur = stored.get(row.raw_id);
      let figuresMoved;
      let changed;
      if (!cur) {
        const text = row.text ?? '';
        const id = q.insertPost.run(handle, row.raw_id, row.published_at, text, row.has_media, row.media_kind, row.media_path, row.edited_at, row.grouped_id, at)
          .lastInsertRowid;
        // A copy: a batch retried after a failed transaction must still hold what was read.
        cur = { ...row, text, id, last_snapshot: null };
        stored.set(row.raw_id, cur);
        this.knownSize++;
        added++;
        textChanged = 1;
        figuresMoved = row.views !== null || row.forwards !== null || row.reactions !== null;
        changed = true;
      } else {
        // `cur` is this connection's own copy of the stored row: it takes
        // the new values, so the same id again later in the batch compares
        // with this reading.
        const textMoved = row.text !== null && row.text !== cur.text;
        const otherMoved =
          (row.published_at !== null && row.published_at !== cur.published_at) ||
          row.has_media !== cur.has_media ||
          (row.media_kind !== null && row.media_kind !== cur.media_kind) ||
          (row.media_path !== null && row.media_path !== cur.media_path) ||
          (row.edited_at !== null && row.edited_at !== cur.edited_at) ||
          (row.grouped_id !== null && row.grouped_id !== cur.grouped_id);
        if (textMoved || otherMoved) {
          if (textMoved) cur.text = row.text;
          cur.published_at = row.published_at ?? cur.published_at;
          cur.has_media = row.has_media;
          cur.media_kind = row.media_kind ?? cur.media_kind;
          cur.media_path = row.media_path ?? cur.media_path;
          cur.edited_at = row.edited_at ?? cur.edited_at;
          cur.grouped_id = row.grouped_id ?? cur.grouped_id;
          q.updatePost.run(cur.published_at, cur.text, cur.has_media, cur.media_kind, cur.media_path, cur.edited_at, cur.grouped_id, cur.id);
        }
        if (textMoved) textChanged = 1;
        figuresMoved =
          (row.views !== null && row.views !== cur.views) ||
          (row.forwards !== null && row.forwards !== cur.forwards) ||
          (row.reactions !== null && row.reactions !== cur.reactions);
        changed =
          textMoved ||
          otherMoved ||
          figuresMoved ||
          (row.reactions_breakdown !== null && row.reactions_breakdown !== cur.reactions_breakdown) ||
          (row.replies !== null && row.replies !== cur.replies);
        if (!changed) continue;
        cur.views = row.views ?? cur.views;
        cur.forwards = row.forwards ?? cur.forwards;
        cur.reactions = row.reactions ?? cur.reactions;
        cur.reactions_breakdown = row.reactions_breakdown ?? cur.reactions_breakdown;
        cur.replies = row.replies ?? cur.replies;
      }
      if (figuresMoved) {
        const id = ++out.snapshotId;
        out.snapshots.push(id, cur.id, cur.last_snapshot, ms, cur.views, cur.forwards, cur.reactions);
        cur.last_snapshot = id;
      }
      if (changed) out.figures.push(cur.id, cur.views, cur.forwards, cur.reactions, cur.reactions_breakdown, cur.replies, at, cur.last_snapshot);
    }
    if (added || textChanged) q.bump.run(added, textChanged, handle);
    this.trimKnown();
  }

  // --- reading -------------------------------------------------------------

  /** Every archived channel. */
  channels() {
    const q = this.ready();
    if (!q) return [];
    return q.channels.all().map((r) => ({ handle: r.handle, name: r.name, subs: r.subs, lastSeenAt: r.last_seen_at, postCount: r.post_count }));
  }

  /**
   * Posts of a channel, newest first: those published at or after `since`,
   * below message id `beforeId`, at most `limit`.
   */
  posts(handle, { since, limit, beforeId } = {}) {
    const h = canonicalHandle(handle);
    if (!h) return [];
    const clauses = ['p.handle = ?'];
    const params = [h];
    const sinceIso = isoOrNull(since);
    if (sinceIso) {
      clauses.push('p.published_at >= ?');
      params.push(sinceIso);
    }
    const before = positiveId(beforeId);
    if (before) {
      clauses.push('p.raw_id < ?');
      params.push(before);
    }
    let sql = `${POST_SELECT} WHERE ${clauses.join(' AND ')} ORDER BY p.raw_id DESC`;
    const n = countOrNull(limit);
    if (n !== null) {
      sql += ' LIMIT ?';
      params.push(n);
    }
    if (!this.ready()) return [];
    // One of eight shapes; preparing the join took as long as reading 100 posts.
    let stmt = this.postQueries.get(sql);
    if (!stmt) {
      stmt = this.db.prepare(sql);
      this.postQueries.set(sql, stmt);
    }
    return stmt.all(...params).map(postOut);
  }

  /** One archived post, or null. */
  post(handle, rawId) {
    const h = canonicalHandle(handle);
    const id = positiveId(rawId);
    if (!h || !id) return null;
    const q = this.ready();
    const row = q ? q.post.get(h, id) : null;
    return row ? postOut(row) : null;
  }

  /** The figures of a post each time they were read changed, oldest first. */
  postSnapshots(handle, rawId) {
    const h = canonicalHandle(handle);
    const id = positiveId(rawId);
    if (!h || !id) return [];
    const q = this.ready();
    return q ? q.postSnaps.all(h, id).map((s) => ({ ...s, at: new Date(s.at).toISOString() })) : [];
  }

  /** The subscriber count each time it was read, oldest first. */
  channelSnapshots(handle) {
    const h = canonicalHandle(handle);
    const q = this.ready();
    return h && q ? q.channelSnaps.all(h) : [];
  }

  /**
   * Every post of the given channels, channel by channel, newest first. Rows
   * are fetched a page at a time, so writes may happen between steps.
   */
  *postsOf(handles) {
    for (const input of Array.isArray(handles) ? handles : [handles]) {
      const h = canonicalHandle(input);
      if (!h) continue;
      let below = Number.MAX_SAFE_INTEGER;
      for (;;) {
        const q = this.ready();
        const rows = q ? q.page.all(h, below, PAGE) : [];
        for (const row of rows) yield { handle: h, ...postOut(row) };
        if (rows.length < PAGE) break;
        below = rows[rows.length - 1].raw_id;
      }
    }
  }

  /** A text that changes whenever the posts of these channels, or their texts, change. */
  version(handles) {
    const wanted = new Set((Array.isArray(handles) ? handles : [handles]).map(canonicalHandle).filter(Boolean));
    const parts = [];
    const q = this.ready();
    for (const r of q ? q.versions.all() : []) if (wanted.has(r.handle)) parts.push(`${r.handle}:${r.post_count}:${r.text_version}`);
    return parts.sort().join('|');
  }

  /** Writes what is still queued (once) and closes the connection. */
  close() {
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    if (!this.db.open) return;
    if (this.queue.length && !this.flush()) this.log(`archive: ${this.queue.length} batch(es) could not be written before closing`);
    this.db.close();
  }
}

/** Opens the archive in `dir`; null (with the reason logged) when the database cannot be opened. */
function openArchive(dir, { log = () => {}, now } = {}) {
  try {
    return new Archive(dir, { log, now });
  } catch (err) {
    log(`archive unavailable: ${err && err.message}`);
    return null;
  }
}

module.exports = { Archive, openArchive, canonicalHandle, postRow };
