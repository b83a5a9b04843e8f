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
 * moment ago compares with memory instead of reading its rows back (the read
 * was 40% of a batch; benchmark: bench/sidecar/archive.bench.cjs, archive/decode
 * ratio). Forgotten whenever another connection has written.
 */
const KNOWN_MAX = 2000;

const POST_COLUMNS =
  'raw_id, published_at, text, views, forwards, reactions, reactions_breakdown, replies, has_media, media_kind, media_path, edited_at, grouped_id, first_seen_at, updated_at';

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

/** A raw post of a backend in the archive's column form, or null when it has no usable id. */
function postRow(raw) {
  if (!raw || typeof raw !== 'object') return null;
  const rawId = positiveId(raw.raw_id ?? raw.id);
  if (!rawId) return null;
  const breakdown = Array.isArray(raw.reactions_breakdown)
    ? raw.reactions_breakdown.filter((r) => r && typeof r === 'object').map((r) => ({ emoji: String(r.emoji ?? ''), count: countOrNull(r.count) ?? 0 }))
    : null;
  const hasMedia = !!raw.has_media;
  return {
    raw_id: rawId,
    published_at: isoOrNull(raw.published_at),
    text: typeof raw.text === 'string' ? raw.text : null,
    views: countOrNull(raw.views),
    forwards: countOrNull(raw.forwards),
    reactions: countOrNull(raw.reactions),
    reactions_breakdown: breakdown ? JSON.stringify(breakdown) : null,
    replies: countOrNull(raw.replies),
    has_media: hasMedia ? 1 : 0,
    media_kind: typeof raw.media_kind === 'string' && raw.media_kind ? raw.media_kind : hasMedia ? 'photo' : null,
    media_path: typeof raw.media_path === 'string' && raw.media_path ? raw.media_path : null,
    edited_at: isoOrNull(raw.edited_at),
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
    updated_at: row.updated_at,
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
    this.db.exec(`
      CREATE TABLE IF NOT EXISTS archive_channels (
        handle TEXT PRIMARY KEY NOT NULL,
        name TEXT,
        subs INTEGER,
        last_seen_at TEXT,
        post_count INTEGER NOT NULL DEFAULT 0,
        text_version INTEGER NOT NULL DEFAULT 0
      );
      CREATE TABLE IF NOT EXISTS archive_posts (
        handle TEXT NOT NULL,
        raw_id INTEGER NOT NULL,
        published_at TEXT,
        text TEXT NOT NULL,
        views INTEGER,
        forwards INTEGER,
        reactions INTEGER,
        reactions_breakdown TEXT,
        replies INTEGER,
        has_media INTEGER NOT NULL DEFAULT 0,
        media_kind TEXT,
        media_path TEXT,
        edited_at TEXT,
        grouped_id TEXT,
        first_seen_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        UNIQUE (handle, raw_id)
      );
      CREATE INDEX IF NOT EXISTS archive_posts_published ON archive_posts (handle, published_at);
      CREATE TABLE IF NOT EXISTS archive_channel_snapshots (
        handle TEXT NOT NULL,
        at TEXT NOT NULL,
        subs INTEGER NOT NULL
      );
      CREATE INDEX IF NOT EXISTS archive_channel_snapshots_handle ON archive_channel_snapshots (handle, at);
      CREATE TABLE IF NOT EXISTS archive_post_snapshots (
        handle TEXT NOT NULL,
        raw_id INTEGER NOT NULL,
        at TEXT NOT NULL,
        views INTEGER,
        forwards INTEGER,
        reactions INTEGER
      );
      CREATE INDEX IF NOT EXISTS archive_post_snapshots_post ON archive_post_snapshots (handle, raw_id, at);
    `);
    const db = this.db;
    const q = {
      channel: db.prepare('SELECT handle FROM archive_channels WHERE handle = ?').pluck(),
      addChannel: db.prepare('INSERT INTO archive_channels (handle) VALUES (?) ON CONFLICT(handle) DO NOTHING'),
      seeChannel: db.prepare(
        'UPDATE archive_channels SET name = coalesce(?, name), subs = coalesce(?, subs), last_seen_at = ? WHERE handle = ?',
      ),
      bump: db.prepare('UPDATE archive_channels SET post_count = post_count + ?, text_version = text_version + ? WHERE handle = ?'),
      channelSnap: db.prepare('INSERT INTO archive_channel_snapshots (handle, at, subs) VALUES (?, ?, ?)'),
      current: db.prepare(`SELECT rowid AS id, ${POST_COLUMNS} FROM archive_posts WHERE handle = ? AND raw_id = ?`),
      // A read that changed only the figures rewrites no indexed column.
      figures: db.prepare('UPDATE archive_posts SET views = ?, forwards = ?, reactions = ?, reactions_breakdown = ?, replies = ?, updated_at = ? WHERE rowid = ?'),
      insertPost: db.prepare(`
        INSERT INTO archive_posts (handle, ${POST_COLUMNS})
        VALUES (@handle, @raw_id, @published_at, coalesce(@text, ''), @views, @forwards, @reactions, @reactions_breakdown, @replies,
                @has_media, @media_kind, @media_path, @edited_at, @grouped_id, @at, @at)`),
      updatePost: db.prepare(`
        UPDATE archive_posts SET
          published_at = coalesce(@published_at, published_at), text = coalesce(@text, text),
          views = coalesce(@views, views), forwards = coalesce(@forwards, forwards), reactions = coalesce(@reactions, reactions),
          reactions_breakdown = coalesce(@reactions_breakdown, reactions_breakdown), replies = coalesce(@replies, replies),
          has_media = @has_media, media_kind = coalesce(@media_kind, media_kind), media_path = coalesce(@media_path, media_path),
          edited_at = coalesce(@edited_at, edited_at), grouped_id = coalesce(@grouped_id, grouped_id), updated_at = @at
        WHERE handle = @handle AND raw_id = @raw_id`),
      postSnap: db.prepare('INSERT INTO archive_post_snapshots (handle, raw_id, at, views, forwards, reactions) VALUES (?, ?, ?, ?, ?, ?)'),
      // The stored rows of a whole batch in one statement.
      currentMany: db.prepare(`SELECT rowid AS id, ${POST_COLUMNS} FROM archive_posts WHERE handle = ? AND raw_id IN (SELECT value FROM json_each(?))`),
      channels: db.prepare('SELECT handle, name, subs, last_seen_at, post_count FROM archive_channels ORDER BY handle'),
      post: db.prepare(`SELECT ${POST_COLUMNS} FROM archive_posts WHERE handle = ? AND raw_id = ?`),
      postSnaps: db.prepare('SELECT at, views, forwards, reactions FROM archive_post_snapshots WHERE handle = ? AND raw_id = ? ORDER BY at, rowid'),
      channelSnaps: db.prepare('SELECT at, subs FROM archive_channel_snapshots WHERE handle = ? ORDER BY at, rowid'),
      page: db.prepare(`SELECT ${POST_COLUMNS} FROM archive_posts WHERE handle = ? AND raw_id < ? ORDER BY raw_id DESC LIMIT ?`),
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
      for (const b of batches) this.apply(b);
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
    for (const p of Array.isArray(posts) ? posts : []) {
      const row = postRow(p);
      if (row) rows.push(row);
    }
    const ch = channel && typeof channel === 'object' ? { name: typeof channel.name === 'string' && channel.name ? channel.name : null, subs: countOrNull(channel.subs) } : null;
    if (!rows.length && !ch) return true;
    this.queue.push({ handle: h, channel: ch, rows, at: new Date(this.now()).toISOString() });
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
    for (const row of rows) if (!stored.has(row.raw_id)) missing.push(row.raw_id);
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

  /** One batch inside the write transaction. */
  apply({ handle, channel, rows, at }) {
    const q = this.q;
    q.addChannel.run(handle);
    if (channel) {
      q.seeChannel.run(channel.name, channel.subs, at, handle);
      if (channel.subs !== null) q.channelSnap.run(handle, at, channel.subs);
    }
    let added = 0;
    let textChanged = 0;
    const stored = this.storedRows(handle, rows);
    for (const row of rows) {
      const cur = stored.get(row.raw_id);
      if (!cur) {
        const info = q.insertPost.run({ ...row, handle, at });
        stored.set(row.raw_id, { ...row, text: row.text ?? '', has_media: row.has_media, id: info.lastInsertRowid });
        this.knownSize++;
        added++;
        textChanged = 1;
        if (row.views !== null || row.forwards !== null || row.reactions !== null) {
          q.postSnap.run(handle, row.raw_id, at, row.views, row.forwards, row.reactions);
        }
        continue;
      }
      const views = row.views ?? cur.views;
      const forwards = row.forwards ?? cur.forwards;
      const reactions = row.reactions ?? cur.reactions;
      const breakdown = row.reactions_breakdown ?? cur.reactions_breakdown;
      const replies = row.replies ?? cur.replies;
      const textMoved = row.text !== null && row.text !== cur.text;
      const otherMoved =
        (row.published_at !== null && row.published_at !== cur.published_at) ||
        row.has_media !== cur.has_media ||
        (row.media_kind !== null && row.media_kind !== cur.media_kind) ||
        (row.media_path !== null && row.media_path !== cur.media_path) ||
        (row.edited_at !== null && row.edited_at !== cur.edited_at) ||
        (row.grouped_id !== null && row.grouped_id !== cur.grouped_id);
      const figuresMoved = views !== cur.views || forwards !== cur.forwards || reactions !== cur.reactions;
      if (textMoved || otherMoved) q.updatePost.run({ ...row, handle, at });
      else if (figuresMoved || breakdown !== cur.reactions_breakdown || replies !== cur.replies) q.figures.run(views, forwards, reactions, breakdown, replies, at, cur.id);
      if (textMoved) textChanged = 1;
      if (figuresMoved) q.postSnap.run(handle, row.raw_id, at, views, forwards, reactions);
      if (textMoved || otherMoved || figuresMoved) {
        // The same id again later in this batch compares with this reading.
        stored.set(row.raw_id, {
          ...cur,
          text: row.text ?? cur.text,
          views,
          forwards,
          reactions,
          reactions_breakdown: breakdown,
          replies,
          published_at: row.published_at ?? cur.published_at,
          has_media: row.has_media,
          media_kind: row.media_kind ?? cur.media_kind,
          media_path: row.media_path ?? cur.media_path,
          edited_at: row.edited_at ?? cur.edited_at,
          grouped_id: row.grouped_id ?? cur.grouped_id,
        });
      }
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
    const clauses = ['handle = ?'];
    const params = [h];
    const sinceIso = isoOrNull(since);
    if (sinceIso) {
      clauses.push('published_at >= ?');
      params.push(sinceIso);
    }
    const before = positiveId(beforeId);
    if (before) {
      clauses.push('raw_id < ?');
      params.push(before);
    }
    let sql = `SELECT ${POST_COLUMNS} FROM archive_posts WHERE ${clauses.join(' AND ')} ORDER BY raw_id DESC`;
    const n = countOrNull(limit);
    if (n !== null) {
      sql += ' LIMIT ?';
      params.push(n);
    }
    if (!this.ready()) return [];
    return this.db.prepare(sql).all(...params).map(postOut);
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
    return q ? q.postSnaps.all(h, id) : [];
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
