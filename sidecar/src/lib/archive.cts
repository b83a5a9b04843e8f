// The engine's archive of every post it has fetched, for any backend. The page
// keeps at most 500 posts per channel; the archive keeps them all, with a
// subscriber snapshot each time a channel's count is read and a post snapshot
// each time a post is read with figures that differ from the last ones kept.
//
// Writes are synchronous transactions on the engine's database (WAL,
// synchronous=NORMAL), so a batch recorded before its notice or reply is sent
// survives a killed process. A batch that meets a lock (another connection writing) is
// kept in order and retried; it is never dropped for that.

import type { Statement } from 'better-sqlite3';
import { channelHandle } from './handles.cjs';
import { connect, databaseFile, prepare, type Connection } from './database.cjs';
import type { ArchivedPost, RawPost, ReactionCount } from '../shared/contract.js';
import { postLinks, type PostLinks } from './links/extract.cjs';
import { LinkWriter, linksFromText } from './links/tables.cjs';
import type { NewPost, ViewedPost } from './links/alerts.cjs';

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

/** Figure parameters gathered before a transaction writes them out (64 rows of 8, 32 times). */
const OUT_MAX = 64 * 8 * 32;
/** Rows per multi-row statement, largest first: a batch is cut into these. */
const CHUNKS = [64, 16, 4, 1] as const;
/** The multi-row writes of a batch: row width and the statement around the rows. */
type ManyKind = 'figures' | 'snapshots';
const MANY: Record<ManyKind, { width: number; head: string; tail: string }> = {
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

/** "@name" for anything that names a channel, or null (the engine's name for the shared rule). */
export const canonicalHandle = channelHandle;

function isoOrNull(v: unknown): string | null {
  if (v === null || v === undefined || v === '') return null;
  const t = typeof v === 'number' ? v : Date.parse(String(v));
  return Number.isFinite(t) ? new Date(t).toISOString() : null;
}

function countOrNull(v: unknown): number | null {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isSafeInteger(n) && n >= 0 ? n : null;
}

function positiveId(v: unknown): number | null {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isSafeInteger(n) && n > 0 ? n : null;
}

/**
 * A time as the archive keeps it (ISO text). `known` is the stored text: a
 * read that repeats it changes nothing, so it is not parsed and printed again
 * (that was a tenth of a batch; bench/sidecar/archive.bench.cjs, archive/decode
 * ratio).
 */
function isoKnown(v: unknown, known: string | null | undefined): string | null {
  return typeof v === 'string' && v === known ? known : isoOrNull(v);
}

/** '{"emoji":<emoji>,"count":' by emoji, for breakdownText. */
const EMOJI_HEADS = new Map<string, string>();
const EMOJI_HEADS_MAX = 4096;

/**
 * A reactions breakdown as the archive keeps it: the JSON text of
 * [{emoji, count}], or null when the read had none. Written out by hand with
 * each emoji's part kept: JSON.stringify of the mapped list took a quarter of
 * a batch (bench/sidecar/archive.bench.cjs, archive/decode ratio).
 */
function breakdownText(list: unknown): string | null {
  if (!Array.isArray(list)) return null;
  let out = '';
  for (let i = 0; i < list.length; i++) {
    const r = list[i] as Partial<ReactionCount> | null;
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
export function postRow(input: unknown, stored: Map<number, StoredRow> | null | undefined = null): PostRow | null {
  if (!input || typeof input !== 'object') return null;
  const raw = input as RawPost & { raw_id?: unknown };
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
    links: postLinks(raw as unknown as Record<string, unknown>, null),
  };
}

/** A row of POST_SELECT as readers get it. */
export function postOut(row: PostSelectRow): ArchivedPost {
  let breakdown: ReactionCount[] = [];
  if (row.reactions_breakdown) {
    try {
      breakdown = JSON.parse(row.reactions_breakdown) as ReactionCount[];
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
function isTransient(err: unknown): boolean {
  return !!err && /^SQLITE_(IOERR|FULL|CANTOPEN|PROTOCOL)/.test(String((err as { code?: unknown }).code));
}

function isBusy(err: unknown): boolean {
  const code = err ? (err as { code?: unknown }).code : undefined;
  return typeof code === 'string' && (code.startsWith('SQLITE_BUSY') || code.startsWith('SQLITE_LOCKED'));
}

/** A post in the archive's column form, as postRow makes it from a raw post. */
export interface PostRow {
  raw_id: number;
  published_at: string | null;
  text: string | null;
  views: number | null;
  forwards: number | null;
  reactions: number | null;
  reactions_breakdown: string | null;
  replies: number | null;
  has_media: 0 | 1;
  media_kind: string | null;
  media_path: string | null;
  edited_at: string | null;
  grouped_id: string | null;
  /** The link fields when the backend sent them; null: it said nothing of them. */
  links: PostLinks | null;
}

/** A stored post and its figures as this connection last wrote or read them. */
interface StoredRow extends Omit<PostRow, 'text' | 'has_media' | 'links'> {
  id: number | bigint;
  /** 1 once the post's link fields came from a backend that sends them. */
  links_done: number | null;
  text: string;
  has_media: number;
  last_snapshot: number | null;
}

/** A row of POST_SELECT. */
export interface PostSelectRow {
  raw_id: number;
  published_at: string | null;
  text: string;
  views: number | null;
  forwards: number | null;
  reactions: number | null;
  reactions_breakdown: string | null;
  replies: number | null;
  has_media: number;
  media_kind: string | null;
  media_path: string | null;
  edited_at: string | null;
  grouped_id: string | null;
  first_seen_at: string;
  updated_at: string | null;
}

/** What one record() call writes. */
interface Batch {
  handle: string;
  channel: { name: string | null; subs: number | null } | null;
  rows: PostRow[];
  at: string;
  ms: number;
}

/** Figures and snapshots of the batches of one transaction, as flat parameters. */
interface BatchOut {
  figures: unknown[];
  snapshots: unknown[];
  snapshotId: number;
}

/** An archived channel. */
export interface ArchivedChannel {
  handle: string;
  name: string | null;
  subs: number | null;
  lastSeenAt: string | null;
  postCount: number;
}

/** A post's figures at one reading. */
export interface PostSnapshot {
  at: string;
  views: number | null;
  forwards: number | null;
  reactions: number | null;
}

export interface ArchiveOptions {
  log?: (msg: string) => void;
  now?: () => number;
}

type Run = Statement<unknown[], unknown>;

interface Queries {
  addChannel: Run;
  newestId: Statement<[string], number | null>;
  seeChannel: Run;
  bump: Run;
  channelSnap: Run;
  insertPost: Run;
  updatePost: Run;
  lastSnapshot: Statement<[], number | null>;
  currentMany: Statement<[string, string], StoredRow>;
  channels: Statement<[], { handle: string; name: string | null; subs: number | null; last_seen_at: string | null; post_count: number }>;
  post: Statement<[string, number], PostSelectRow>;
  postSnaps: Statement<[string, number], { at: number; views: number | null; forwards: number | null; reactions: number | null }>;
  channelSnaps: Statement<[string], { at: string; subs: number }>;
  page: Statement<[string, number, number], PostSelectRow>;
  versions: Statement<[], { handle: string; text_version: number; post_count: number }>;
  dataVersion: Statement<[], number>;
}

export class Archive {
  /** engine.db's path. */
  readonly file: string;
  readonly db: Connection;
  private readonly log: (msg: string) => void;
  private readonly now: () => number;
  private q: Queries | null = null;
  private links: LinkWriter | null = null;
  /**
   * Posts the transaction under way took that are newer than every post the
   * archive held of their channel: what a refresh finds published since the
   * last one. A channel's first posts and older ones a history pass fills in
   * are archived without being told.
   */
  private fresh: NewPost[] = [];
  /** Told of the new posts (see `fresh`), once they are on disk. */
  onNewPosts: ((posts: NewPost[]) => void) | null = null;
  /** Posts whose views the transaction under way changed (new posts with views too). */
  private viewed: ViewedPost[] = [];
  /** Told of the posts whose views moved, once they are on disk (after onNewPosts). */
  onViews: ((posts: ViewedPost[]) => void) | null = null;
  private writeBatches: (batches: Iterable<Batch>) => void = () => {
    throw new Error('archive: not set up');
  };
  /** Multi-row statements by kind and size, made when first needed. */
  private readonly manyStatements = new Map<string, Run>();
  /** The statements of posts() by their text. */
  private readonly postQueries = new Map<string, Statement<unknown[], PostSelectRow>>();
  /** handle -> (raw_id -> stored row) of rows written or read by this connection, least recently used handle first. */
  private readonly known = new Map<string, Map<number, StoredRow>>();
  private knownSize = 0;
  private dataVersion: number | null = null;
  private queue: Batch[] = [];
  private retryTimer: NodeJS.Timeout | null = null;
  private retryMs = RETRY_MIN_MS;

  /**
   * Opens the archive tables in `<dir>/engine.db` (created when missing,
   * readable by the user alone), on a connection of the engine's own.
   */
  constructor(dir: string, { log = () => {}, now = Date.now }: ArchiveOptions = {}) {
    this.file = databaseFile(dir);
    this.log = log;
    this.now = now;
    this.db = connect(this.file, { role: 'engine', busyMs: BUSY_MS });
    // A database another connection holds locked right now gets its tables
    // on a later try; batches wait in the queue meanwhile.
    try {
      this.setup();
    } catch (err) {
      if (!isBusy(err)) {
        this.db.close();
        throw err;
      }
      this.log(`archive: the database is locked (${(err as { code?: string }).code}); tables are made on a later try`);
      this.scheduleRetry();
    }
  }

  /** Layout and statements; throws SQLITE_BUSY while another connection holds a lock. */
  private setup(): boolean {
    if (this.q) return true;
    prepare(this.db, this.log);
    const db = this.db;
    this.links = new LinkWriter(db);
    const q: Queries = {
      addChannel: db.prepare('INSERT INTO archive_channels (handle) VALUES (?) ON CONFLICT(handle) DO NOTHING'),
      newestId: db.prepare<[string], number | null>('SELECT max(raw_id) FROM archive_posts WHERE handle = ?').pluck(),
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
      lastSnapshot: db.prepare<[], number | null>('SELECT max(id) FROM archive_post_snapshots').pluck(),
      // The stored rows of a whole batch in one statement.
      currentMany: db.prepare<[string, string], StoredRow>(`
        SELECT p.id, p.raw_id, p.published_at, p.text, p.has_media, p.media_kind, p.media_path, p.edited_at, p.grouped_id,
               f.views, f.forwards, f.reactions, f.reactions_breakdown, f.replies, f.last_snapshot, l.complete AS links_done
        FROM archive_posts p LEFT JOIN archive_post_figures f ON f.post_id = p.id LEFT JOIN archive_post_links l ON l.post_id = p.id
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
      dataVersion: db.prepare<[], number>('PRAGMA data_version').pluck(),
    };
    const write = db.transaction((batches: Iterable<Batch>) => {
      // Another connection's commit since our last transaction may have
      // changed any stored row. Read under the write lock (BEGIN IMMEDIATE),
      // so no commit can come between this check and the batch.
      const version = q.dataVersion.get() ?? null;
      if (version !== this.dataVersion) {
        this.forget();
        this.dataVersion = version;
      }
      const out: BatchOut = { figures: [], snapshots: [], snapshotId: q.lastSnapshot.get() ?? 0 };
      for (const b of batches) {
        this.apply(q, b, out);
        // A long run of batches (a whole world recorded at once) writes as it
        // goes rather than holding every figure until the end.
        if (out.figures.length >= OUT_MAX) this.writeOut(out);
      }
      this.writeOut(out);
    });
    this.writeBatches = (batches) => {
      this.fresh = [];
      this.viewed = [];
      try {
        write.immediate(batches);
      } catch (err) {
        // What the failed transaction put in memory never reached the disk.
        this.forget();
        this.fresh = [];
        this.viewed = [];
        throw err;
      }
      const { fresh, viewed } = this;
      this.fresh = [];
      this.viewed = [];
      if (fresh.length && this.onNewPosts) this.tell('new posts', () => this.onNewPosts!(fresh));
      if (viewed.length && this.onViews) this.tell('views', () => this.onViews!(viewed));
    };
    this.q = q;
    return true;
  }

  /** Runs a listener; its failure is logged, never the batch's. */
  private tell(what: string, listener: () => void): void {
    try {
      listener();
    } catch (err) {
      this.log(`archive: a listener of ${what} failed: ${err instanceof Error ? err.message : String(err)}`);
    }
  }

  /** Writes the figures and snapshots gathered in `out` and empties it. */
  private writeOut(out: BatchOut): void {
    this.many('figures', out.figures);
    this.many('snapshots', out.snapshots);
    out.figures = [];
    out.snapshots = [];
  }

  /** The statements, once the tables are there; null while the database is locked. */
  private ready(): Queries | null {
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
  record(handle: unknown, { channel = null, posts = [] }: { channel?: { name?: unknown; subs?: unknown } | null; posts?: unknown } = {}): boolean {
    const batch = this.batchOf(handle, channel, posts);
    if (!batch) return true;
    this.queue.push(batch);
    return this.flush();
  }

  /**
   * Records many channels' reads in one transaction, as record() would one by
   * one: for filling an archive with a whole world at once. The reads are
   * taken from `reads` as the transaction goes, so they need not all be in
   * memory. Throws when the database cannot be written (nothing is then
   * written); whatever record() queued before goes first.
   */
  recordMany(reads: Iterable<{ handle: unknown; channel?: { name?: unknown; subs?: unknown } | null; posts?: unknown }>): void {
    if (!this.flush()) throw new Error('archive: the database is locked');
    const self = this;
    function* batches(): Generator<Batch> {
      for (const read of reads) {
        const batch = self.batchOf(read.handle, read.channel ?? null, read.posts ?? []);
        if (batch) yield batch;
      }
    }
    this.setup();
    this.writeBatches(batches());
  }

  /** One read in the form a transaction writes, or null when it says nothing. */
  private batchOf(handle: unknown, channel: { name?: unknown; subs?: unknown } | null, posts: unknown): Batch | null {
    const h = canonicalHandle(handle);
    if (!h) return null;
    const rows: PostRow[] = [];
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
    if (!rows.length && !ch) return null;
    const ms = this.now();
    return { handle: h, channel: ch, rows, at: new Date(ms).toISOString(), ms };
  }

  /** Writes every queued batch in one transaction; on a lock, schedules a retry. */
  flush(): boolean {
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
    const left: Batch[] = [];
    for (const b of batches) {
      try {
        this.writeBatches([b]);
      } catch (err) {
        if (isBusy(err) || isTransient(err)) {
          left.push(b);
          continue;
        }
        this.log(`archive: dropped a batch for ${b.handle} that cannot be written: ${err instanceof Error ? err.message : String(err)}`);
      }
    }
    this.queue = [...left, ...this.queue.slice(batches.length)];
    if (this.queue.length) return this.waitForDatabase({ code: 'SQLITE_BUSY' });
    return true;
  }

  private waitForDatabase(err: unknown): boolean {
    this.log(`archive: ${this.queue.length} batch(es) wait for the database (${(err as { code?: string }).code}); retrying in ${this.retryMs} ms`);
    this.scheduleRetry();
    return false;
  }

  private scheduleRetry(): void {
    if (this.retryTimer) return;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.retryMs = Math.min(RETRY_MAX_MS, this.retryMs * 2);
      this.flush();
    }, this.retryMs);
    this.retryTimer.unref();
  }

  private forget(): void {
    this.known.clear();
    this.knownSize = 0;
  }

  /** The remembered rows of a channel (made most recently used), after reading those of `rows` it lacks. */
  private storedRows(q: Queries, handle: string, rows: PostRow[]): Map<number, StoredRow> {
    let stored = this.known.get(handle);
    if (stored) this.known.delete(handle);
    else stored = new Map();
    this.known.set(handle, stored);
    const before = stored.size;
    const missing: number[] = [];
    for (let i = 0; i < rows.length; i++) if (!stored.has(rows[i].raw_id)) missing.push(rows[i].raw_id);
    if (missing.length) for (const r of q.currentMany.all(handle, JSON.stringify(missing))) stored.set(r.raw_id, r);
    this.knownSize += stored.size - before;
    return stored;
  }

  /** Keeps the remembered rows within KNOWN_MAX, dropping the least recently used channels. */
  private trimKnown(): void {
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
  private many(kind: ManyKind, params: unknown[]): void {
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
  private apply(q: Queries, { handle, channel, rows, at, ms }: Batch, out: BatchOut): void {
    q.addChannel.run(handle);
    if (channel) {
      q.seeChannel.run(channel.name, channel.subs, at, handle);
      if (channel.subs !== null) q.channelSnap.run(handle, at, channel.subs);
    }
    let added = 0;
    let textChanged = 0;
    // Message ids grow with time within a channel.
    const newest = this.onNewPosts ? q.newestId.get(handle) ?? null : null;
    // Views are told of for posts in their first day only, the ones a views
    // alert looks at (a whole world recorded at once holds no list of them all).
    const dayAgo = this.onViews ? new Date(ms - 86_400_000).toISOString() : null;
    const stored = this.storedRows(q, handle, rows);
    for (let i = 0; i < rows.length; i++) {
      const row = rows[i];
      let cur = stored.get(row.raw_id);
      let figuresMoved;
      let changed;
      if (!cur) {
        const text = row.text ?? '';
        const id = q.insertPost.run(handle, row.raw_id, row.published_at, text, row.has_media, row.media_kind, row.media_path, row.edited_at, row.grouped_id, at)
          .lastInsertRowid;
        this.links!.write(id, row.links ?? linksFromText(text, handle), row.links !== null, handle, row.published_at);
        if (newest !== null && row.raw_id > newest) this.fresh.push({ post_id: Number(id), handle, raw_id: row.raw_id, published_at: row.published_at, text });
        // A copy: a batch retried after a failed transaction must still hold what was read.
        cur = { ...row, text, id, last_snapshot: null, links_done: row.links !== null ? 1 : 0 };
        delete (cur as Partial<PostRow>).links;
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
          if (textMoved && row.text !== null) cur.text = row.text;
          cur.published_at = row.published_at ?? cur.published_at;
          cur.has_media = row.has_media;
          cur.media_kind = row.media_kind ?? cur.media_kind;
          cur.media_path = row.media_path ?? cur.media_path;
          cur.edited_at = row.edited_at ?? cur.edited_at;
          cur.grouped_id = row.grouped_id ?? cur.grouped_id;
          q.updatePost.run(cur.published_at, cur.text, cur.has_media, cur.media_kind, cur.media_path, cur.edited_at, cur.grouped_id, cur.id);
        }
        if (textMoved) textChanged = 1;
        // A post archived before its link fields were kept gets them now;
        // an edited text may change its mentions and links.
        if (row.links !== null && (!cur.links_done || textMoved)) {
          this.links!.write(cur.id, row.links, true, handle, cur.published_at);
          cur.links_done = 1;
        }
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
        if (dayAgo !== null && row.views !== null && cur.views !== null && cur.published_at !== null && cur.published_at >= dayAgo) {
          this.viewed.push({ post_id: Number(cur.id), handle, raw_id: row.raw_id, published_at: cur.published_at, text: cur.text ?? '', views: cur.views });
        }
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
  channels(): ArchivedChannel[] {
    const q = this.ready();
    if (!q) return [];
    return q.channels.all().map((r) => ({ handle: r.handle, name: r.name, subs: r.subs, lastSeenAt: r.last_seen_at, postCount: r.post_count }));
  }

  /**
   * Posts of a channel, newest first: those published at or after `since`,
   * below message id `beforeId`, at most `limit`.
   */
  posts(handle: unknown, { since, limit, beforeId }: { since?: unknown; limit?: unknown; beforeId?: unknown } = {}): ArchivedPost[] {
    const h = canonicalHandle(handle);
    if (!h) return [];
    const clauses = ['p.handle = ?'];
    const params: (string | number)[] = [h];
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
      stmt = this.db.prepare<unknown[], PostSelectRow>(sql);
      this.postQueries.set(sql, stmt);
    }
    return stmt.all(...params).map(postOut);
  }

  /** One archived post, or null. */
  post(handle: unknown, rawId: unknown): ArchivedPost | null {
    const h = canonicalHandle(handle);
    const id = positiveId(rawId);
    if (!h || !id) return null;
    const q = this.ready();
    const row = q ? q.post.get(h, id) : null;
    return row ? postOut(row) : null;
  }

  /** The figures of a post each time they were read changed, oldest first. */
  postSnapshots(handle: unknown, rawId: unknown): PostSnapshot[] {
    const h = canonicalHandle(handle);
    const id = positiveId(rawId);
    if (!h || !id) return [];
    const q = this.ready();
    return q ? q.postSnaps.all(h, id).map((s) => ({ ...s, at: new Date(s.at).toISOString() })) : [];
  }

  /** The subscriber count each time it was read, oldest first. */
  channelSnapshots(handle: unknown): { at: string; subs: number }[] {
    const h = canonicalHandle(handle);
    const q = this.ready();
    return h && q ? q.channelSnaps.all(h) : [];
  }

  /**
   * Every post of the given channels, channel by channel, newest first. Rows
   * are fetched a page at a time, so writes may happen between steps.
   */
  *postsOf(handles: unknown): Generator<ArchivedPost & { handle: string }> {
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

  /** The connection with its tables in place, for the modules that read the archive in SQL; null while the database is locked. */
  readable(): Connection | null {
    return this.ready() ? this.db : null;
  }

  /** A text that changes whenever the posts of these channels, or their texts, change. */
  version(handles: unknown): string {
    const wanted = new Set((Array.isArray(handles) ? handles : [handles]).map((x) => canonicalHandle(x)).filter(Boolean));
    const parts: string[] = [];
    const q = this.ready();
    for (const r of q ? q.versions.all() : []) if (wanted.has(r.handle)) parts.push(`${r.handle}:${r.post_count}:${r.text_version}`);
    return parts.sort().join('|');
  }

  /** Writes what is still queued (once) and closes the connection. */
  close(): void {
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    if (!this.db.open) return;
    if (this.queue.length && !this.flush()) this.log(`archive: ${this.queue.length} batch(es) could not be written before closing`);
    this.db.close();
  }
}

/** Opens the archive in `dir`; null (with the reason logged) when the database cannot be opened. */
export function openArchive(dir: string, { log = () => {}, now }: ArchiveOptions = {}): Archive | null {
  try {
    return new Archive(dir, { log, now });
  } catch (err) {
    log(`archive unavailable: ${err instanceof Error ? err.message : String(err)}`);
    return null;
  }
}

