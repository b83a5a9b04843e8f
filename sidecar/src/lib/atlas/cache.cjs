'use strict';
// The atlas's own tables in engine.db: embeddings per model and text hash,
// a full-text index of the archived posts (FTS5), and finished maps. Its own
// connection, so long reads never hold up the page's store.

const crypto = require('node:crypto');
const { openDatabase } = require('../database.cjs');

/** The cache key of a post text. */
function textHash(text) {
  return crypto.createHash('sha256').update(String(text), 'utf8').digest('hex');
}

function blobOf(vec) {
  return Buffer.from(vec.buffer, vec.byteOffset, vec.byteLength);
}

function vecOf(blob) {
  const copy = new Uint8Array(blob.byteLength);
  copy.set(blob);
  return new Float32Array(copy.buffer);
}

class AtlasCache {
  /** `file` is engine.db's path, or ':memory:'. */
  constructor(file) {
    // Everything here can be rebuilt from the archive or the provider: the
    // engine's connection settings; the tables come with engine.db's layout.
    this.db = openDatabase(file, { role: 'engine', busyMs: 5000 });
    this.q = {
      vec: this.db.prepare('SELECT vec FROM atlas_embeddings WHERE model = ? AND hash = ?'),
      putVec: this.db.prepare('INSERT OR REPLACE INTO atlas_embeddings (model, hash, vec) VALUES (?, ?, ?)'),
      countVec: this.db.prepare('SELECT count(*) AS n FROM atlas_embeddings WHERE model = ?'),
      ftsVersion: this.db.prepare('SELECT version FROM atlas_fts_state WHERE handle = ?'),
      ftsDelete: this.db.prepare('DELETE FROM atlas_fts WHERE handle = ?'),
      ftsInsert: this.db.prepare('INSERT INTO atlas_fts (text, handle, raw_id) VALUES (?, ?, ?)'),
      ftsState: this.db.prepare('INSERT OR REPLACE INTO atlas_fts_state (handle, version) VALUES (?, ?)'),
      ftsSearch: this.db.prepare(
        `SELECT handle, raw_id AS rawId, bm25(atlas_fts) AS score FROM atlas_fts
         WHERE atlas_fts MATCH ? AND handle IN (SELECT value FROM json_each(?))
         ORDER BY score LIMIT ?`,
      ),
      map: this.db.prepare('SELECT version, result FROM atlas_maps WHERE key = ?'),
      putMap: this.db.prepare('INSERT OR REPLACE INTO atlas_maps (key, version, result) VALUES (?, ?, ?)'),
    };
    this.putMany = this.db.transaction((model, entries) => {
      for (const { hash, vec } of entries) this.q.putVec.run(model, hash, blobOf(vec));
    });
    this.replaceFts = this.db.transaction((handle, version, posts) => {
      this.q.ftsDelete.run(handle);
      for (const p of posts) if (p.text) this.q.ftsInsert.run(p.text, handle, p.raw_id);
      this.q.ftsState.run(handle, version);
    });
  }

  /** Cached vectors of `model` for the given hashes, as a Map hash → Float32Array. */
  vectors(model, hashes) {
    const out = new Map();
    for (const h of new Set(hashes)) {
      const row = this.q.vec.get(model, h);
      if (row) out.set(h, vecOf(row.vec));
    }
    return out;
  }

  /** Stores vectors `[{hash, vec}]` of `model` in one transaction. */
  putVectors(model, entries) {
    this.putMany(model, entries);
  }

  countVectors(model) {
    return this.q.countVec.get(model).n;
  }

  /** Brings the full-text rows of a channel up to `version`; `posts()` is read only when needed. */
  syncFts(handle, version, posts) {
    const v = JSON.stringify(version ?? null);
    const row = this.q.ftsVersion.get(handle);
    if (row && row.version === v) return false;
    this.replaceFts(handle, v, posts());
    return true;
  }

  /** Best full-text matches (BM25, best first) of an FTS5 expression among `handles`. */
  ftsSearch(expression, handles, limit) {
    return this.q.ftsSearch.all(expression, JSON.stringify(handles), limit);
  }

  map(key) {
    const row = this.q.map.get(key);
    return row ? { version: row.version, result: JSON.parse(row.result) } : null;
  }

  putMap(key, version, result) {
    this.q.putMap.run(key, version, JSON.stringify(result));
  }

  close() {
    this.db.close();
  }
}

module.exports = { AtlasCache, textHash };
