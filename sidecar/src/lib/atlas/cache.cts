// The atlas's own tables in engine.db: embeddings per model and text hash,
// a full-text index of the archived posts (FTS5), and finished maps. Its own
// connection, so long reads never hold up the page's store.

import crypto from 'node:crypto';
import type Database from 'better-sqlite3';
import { openDatabase } from '../database.cjs';

/** A cached vector: the hash of its text and the vector. */
export interface VectorEntry {
  hash: string;
  vec: Float32Array;
}

/** A full-text match: the post and its BM25 score (lower is better). */
export interface FtsHit {
  handle: string;
  rawId: number;
  score: number;
}

/** A post as the full-text index takes it. */
interface FtsPost {
  raw_id: number;
  text?: string | null;
}

/** The cache key of a post text. */
export function textHash(text: unknown): string {
  return crypto.createHash('sha256').update(String(text), 'utf8').digest('hex');
}

function blobOf(vec: Float32Array): Buffer {
  return Buffer.from(vec.buffer, vec.byteOffset, vec.byteLength);
}

function vecOf(blob: Uint8Array): Float32Array {
  const copy = new Uint8Array(blob.byteLength);
  copy.set(blob);
  return new Float32Array(copy.buffer);
}

export class AtlasCache {
  private readonly db: Database.Database;
  private readonly q: ReturnType<typeof statements>;
  private readonly putMany: (model: string, entries: readonly VectorEntry[]) => void;
  private readonly replaceFts: (handle: string, version: string, posts: readonly FtsPost[]) => void;

  /** `file` is engine.db's path, or ':memory:'. */
  constructor(file: string) {
    // Everything here can be rebuilt from the archive or the provider: the
    // engine's connection settings; the tables come with engine.db's layout.
    this.db = openDatabase(file, { role: 'engine', busyMs: 5000 });
    this.q = statements(this.db);
    this.putMany = this.db.transaction((model: string, entries: readonly VectorEntry[]) => {
      for (const { hash, vec } of entries) this.q.putVec.run(model, hash, blobOf(vec));
    });
    this.replaceFts = this.db.transaction((handle: string, version: string, posts: readonly FtsPost[]) => {
      this.q.ftsDelete.run(handle);
      this.q.ftsRowsDelete.run(handle);
      for (const p of posts) {
        if (!p.text) continue;
        this.q.ftsRow.run(handle, this.q.ftsInsert.run(p.text, handle, p.raw_id).lastInsertRowid);
      }
      this.q.ftsState.run(handle, version);
    });
  }

  /** Cached vectors of `model` for the given hashes, as a Map hash → Float32Array. */
  vectors(model: string, hashes: readonly string[]): Map<string, Float32Array> {
    const out = new Map<string, Float32Array>();
    for (const h of new Set(hashes)) {
      const row = this.q.vec.get(model, h);
      if (row) out.set(h, vecOf(row.vec));
    }
    return out;
  }

  /** Stores vectors `[{hash, vec}]` of `model` in one transaction. */
  putVectors(model: string, entries: readonly VectorEntry[]): void {
    this.putMany(model, entries);
  }

  countVectors(model: string): number {
    return this.q.countVec.get(model)?.n ?? 0;
  }

  /** Brings the full-text rows of a channel up to `version`; `posts()` is read only when needed. */
  syncFts(handle: string, version: unknown, posts: () => readonly FtsPost[]): boolean {
    const v = JSON.stringify(version ?? null);
    const row = this.q.ftsVersion.get(handle);
    if (row && row.version === v) return false;
    this.replaceFts(handle, v, posts());
    return true;
  }

  /**
   * Best full-text matches (BM25, best first) of an FTS5 expression among
   * `handles`. Matches are ranked from the index alone and only the best are
   * read for their channel and id, more of them while those of other
   * channels leave fewer than `limit`: reading every match's channel to
   * filter them first cost seven times the ranking and grew with every post
   * matched (bench/sidecar/atlas-search-scale.bench.cjs, search p50).
   */
  ftsSearch(expression: string, handles: readonly string[], limit: number): FtsHit[] {
    const wanted = new Set(handles);
    const out: FtsHit[] = [];
    for (let take = limit, seen = 0; take > 0; take *= 4) {
      const ranked = this.q.ftsRanked.all(expression, take);
      for (let i = seen; i < ranked.length && out.length < limit; i++) {
        const post = this.q.ftsPost.get(ranked[i].rowid);
        if (post && wanted.has(post.handle)) out.push({ handle: post.handle, rawId: post.rawId, score: ranked[i].score });
      }
      if (out.length >= limit || ranked.length < take) break;
      seen = ranked.length;
    }
    return out;
  }

  /** The map stored under `key` with the version it was made for, or null. */
  map<T>(key: string): { version: string; result: T } | null {
    const row = this.q.map.get(key);
    return row ? { version: row.version, result: JSON.parse(row.result) as T } : null;
  }

  putMap(key: string, version: string, result: unknown): void {
    this.q.putMap.run(key, version, JSON.stringify(result));
  }

  close(): void {
    this.db.close();
  }
}

/** The cache's prepared statements, with the rows they answer. */
function statements(db: Database.Database) {
  return {
    vec: db.prepare<[string, string], { vec: Buffer }>('SELECT vec FROM atlas_embeddings WHERE model = ? AND hash = ?'),
    putVec: db.prepare<[string, string, Buffer]>('INSERT OR REPLACE INTO atlas_embeddings (model, hash, vec) VALUES (?, ?, ?)'),
    countVec: db.prepare<[string], { n: number }>('SELECT count(*) AS n FROM atlas_embeddings WHERE model = ?'),
    ftsVersion: db.prepare<[string], { version: string }>('SELECT version FROM atlas_fts_state WHERE handle = ?'),
    // By rowid: the channel is not indexed in the full-text table.
    ftsDelete: db.prepare<[string]>('DELETE FROM atlas_fts WHERE rowid IN (SELECT fts_rowid FROM atlas_fts_rows WHERE handle = ?)'),
    ftsRowsDelete: db.prepare<[string]>('DELETE FROM atlas_fts_rows WHERE handle = ?'),
    ftsRow: db.prepare<[string, number | bigint]>('INSERT INTO atlas_fts_rows (handle, fts_rowid) VALUES (?, ?)'),
    ftsInsert: db.prepare<[string, string, number]>('INSERT INTO atlas_fts (text, handle, raw_id) VALUES (?, ?, ?)'),
    ftsState: db.prepare<[string, string]>('INSERT OR REPLACE INTO atlas_fts_state (handle, version) VALUES (?, ?)'),
    ftsRanked: db.prepare<[string, number], { rowid: number; score: number }>(
      'SELECT rowid, bm25(atlas_fts) AS score FROM atlas_fts WHERE atlas_fts MATCH ? ORDER BY score, rowid LIMIT ?',
    ),
    ftsPost: db.prepare<[number], { handle: string; rawId: number }>('SELECT handle, raw_id AS rawId FROM atlas_fts WHERE rowid = ?'),
    map: db.prepare<[string], { version: string; result: string }>('SELECT version, result FROM atlas_maps WHERE key = ?'),
    putMap: db.prepare<[string, string, string]>('INSERT OR REPLACE INTO atlas_maps (key, version, result) VALUES (?, ?, ?)'),
  };
}
