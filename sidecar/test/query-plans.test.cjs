'use strict';
// Every statement the engine runs on the archive's tables, as its modules
// prepare them while they work, planned by SQLite on a database whose
// statistics say what 500,000 posts in 100 channels look like: none scans a
// table that grows with the posts, but for the scans listed below with why.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const Database = require('better-sqlite3');
const { Archive } = require('../dist/lib/archive.cjs');
const { Store } = require('../dist/lib/store.cjs');
const { AtlasCache, textHash } = require('../dist/lib/atlas/cache.cjs');
const { createLinks } = require('../dist/lib/links/index.cjs');
const { openDatabase, DB_FILE } = require('../dist/lib/database.cjs');
const { tempDir } = require('../testkit/engine.cjs');

const POSTS = 500_000;
const CHANNELS = 100;
const PER_CHANNEL = 10;
const NOW = Date.UTC(2026, 11, 1, 12);

/** Tables whose rows grow with the posts (the others hold a row per channel, rule or key). */
const GROWING = new Set([
  'archive_posts',
  'archive_post_figures',
  'archive_post_links',
  'archive_post_refs',
  'archive_post_snapshots',
  'archive_channel_snapshots',
  'atlas_embeddings',
  'atlas_fts',
  'alert_fired',
]);

/** Scans that stay, each with the statement's own words and why. */
const INTENDED = [
  {
    sql: /LEFT JOIN archive_post_links l ON l\.post_id = p\.id\s+ORDER BY p\.published_at DESC/,
    table: 'archive_posts',
    why: 'the export of every channel writes out every post, newest first',
  },
];

/** Statements prepared while `work` runs, in the order first prepared. */
async function prepared(work) {
  const seen = new Set();
  const original = Database.prototype.prepare;
  Database.prototype.prepare = function prepare(sql, ...rest) {
    seen.add(String(sql).trim());
    return original.call(this, sql, ...rest);
  };
  try {
    await work();
  } finally {
    Database.prototype.prepare = original;
  }
  return [...seen];
}

const handle = (c) => `@chan_${c}`;

/** Posts of channel c, read `round` times: views grow, some forward or mention another channel. */
function postsOf(c, round) {
  return Array.from({ length: PER_CHANNEL }, (_, i) => ({
    id: i + 1,
    published_at: new Date(NOW - (i + 1) * 3600e3).toISOString(),
    text: `post ${i} of channel ${c} about rockets and recipes${i % 3 === 0 ? ` via ${handle((c + 1) % CHANNELS)}` : ''}`,
    views: 100 * (i + 1) + round,
    forwards: i,
    reactions: round,
    forward_from: i % 4 === 0 ? { kind: 'channel', channel_id: String(9000 + c), handle: handle((c + 7) % CHANNELS), title: 'T', message_id: i + 1, date: null } : null,
    mentions: i % 3 === 0 ? [handle((c + 1) % CHANNELS)] : [],
    link_domains: [],
  }));
}

/** Runs every module that reads or writes the archive's tables through its paths. */
async function exercise(dir) {
  const archive = new Archive(dir, { now: () => NOW });
  const store = new Store(dir);
  const tracked = Array.from({ length: CHANNELS }, (_, c) => ({ handle: handle(c) }));
  store.set('channels', tracked);
  const notices = [];
  const links = createLinks({ archive, store: { get: async (k) => store.get(k) }, now: () => NOW, notify: (n) => notices.push(n) });
  await links.execute('alerts_save', { rules: [{ kind: 'keyword', pattern: 'rockets' }], settings: { views_factor: 2 } });
  for (const round of [0, 1]) {
    for (let c = 0; c < CHANNELS; c++) archive.record(handle(c), { channel: { name: `Channel ${c}`, subs: 1000 + round }, posts: postsOf(c, round) });
  }
  // A batch of 85 posts newer than the channel's meets every size of the
  // multi-row writes and the alerts' reads.
  const fresh = (round) => Array.from({ length: 85 }, (_, i) => ({ id: 1000 + i, published_at: new Date(NOW - 60e3 * (i + 1)).toISOString(), text: `more rockets ${i}`, views: 10 + i + round * 5000 }));
  archive.record(handle(0), { posts: fresh(0) });
  archive.record(handle(0), { posts: fresh(1) });
  assert.ok(notices.length > 0, 'the alert rule matched new posts');

  for (const since of [undefined, new Date(NOW - 5 * 3600e3).toISOString()]) {
    for (const beforeId of [undefined, 8]) for (const limit of [undefined, 3]) archive.posts(handle(1), { since, beforeId, limit });
  }
  archive.post(handle(1), 2);
  archive.postSnapshots(handle(1), 2);
  archive.channelSnapshots(handle(1));
  [...archive.postsOf([handle(1), handle(2)])];
  archive.channels();
  archive.version([handle(1)]);

  for (const range of ['24h', 'all']) {
    await links.execute('channel_sources', { handle: handle(1), range });
    await links.execute('channel_cited_by', { handle: handle(1), range });
    await links.execute('channel_network', { range });
  }
  await links.execute('export_network_gexf', { range: '30d' });
  await links.execute('export_archive_jsonl', { handle: handle(1) });
  await links.execute('export_archive_jsonl', {});
  await links.execute('alerts_list', {});

  const cache = new AtlasCache(path.join(dir, DB_FILE));
  const vec = Float32Array.of(1, 0, 0);
  cache.putVectors('m', archive.posts(handle(1)).map((p) => ({ hash: textHash(p.text), vec })));
  cache.vectors('m', [textHash('post 0 of channel 1')]);
  cache.countVectors('m');
  for (let c = 0; c < 3; c++) cache.syncFts(handle(c), archive.version([handle(c)]), () => archive.posts(handle(c)));
  cache.syncFts(handle(1), 'changed', () => archive.posts(handle(1)));
  cache.ftsSearch('"rockets"*', [handle(1), handle(2)], 10);
  cache.putMap('k', 'v', { points: [] });
  cache.map('k');

  store.get('channels');
  store.delete('nothing');
  store.setState('session', { a: 1 });
  store.getState('session');
  cache.close();
  store.close();
  archive.close();
}

/** Columns with as many values at 500,000 posts as at a thousand: channels, sources, models, kinds. */
const FIXED_VALUES = new Set(['handle', 'key', 'citing', 'model', 'kind']);

/**
 * Writes statistics of 500,000 posts: ANALYZE of the small archive, every
 * table that grows with the posts scaled up to them: its rows, and the rows
 * per value of an index's leading columns where those are all columns whose
 * values do not grow with the posts (a channel has 5,000 posts, a post still
 * two references).
 */
function statisticsOf500k(file) {
  const db = new Database(file);
  db.exec('ANALYZE');
  const posts = db.prepare('SELECT count(*) FROM archive_posts').pluck().get();
  const factor = POSTS / posts;
  const columnsOf = (tbl, idx) => {
    const name = idx === tbl ? db.prepare("SELECT name FROM pragma_index_list(?) WHERE origin = 'pk'").pluck().get(tbl) : idx;
    return db.prepare('SELECT name FROM pragma_index_info(?) ORDER BY seqno').pluck().all(name);
  };
  const rows = db.prepare('SELECT tbl, idx, stat FROM sqlite_stat1').all();
  const write = db.prepare('UPDATE sqlite_stat1 SET stat = ? WHERE tbl = ? AND idx IS ?');
  for (const r of rows) {
    if (!GROWING.has(r.tbl)) continue;
    const [n, ...per] = r.stat.split(' ');
    const columns = r.idx ? columnsOf(r.tbl, r.idx) : [];
    const scaled = per.map((x, i) => (/^\d+$/.test(x) && columns.slice(0, i + 1).every((c) => FIXED_VALUES.has(c)) ? Math.round(Number(x) * factor) : x));
    write.run([Math.round(Number(n) * factor), ...scaled].join(' '), r.tbl, r.idx);
  }
  db.close();
  return posts;
}

/** The tables a statement names, by the name or alias its plan shows. */
function tablesOf(sql) {
  const out = new Map();
  const re = /\b(?:FROM|JOIN|UPDATE|INTO)\s+(\w+)(?:\s+(?:AS\s+)?(\w+))?/gi;
  for (const m of sql.matchAll(re)) {
    out.set(m[1], m[1]);
    if (m[2] && !/^(ON|WHERE|LEFT|JOIN|INNER|CROSS|ORDER|GROUP|LIMIT|USING|SET|VALUES|SELECT|WITH)$/i.test(m[2])) out.set(m[2], m[1]);
  }
  return out;
}

/** The plan of a statement, its parameters bound to NULL. */
function planOf(db, sql) {
  const stmt = db.prepare(`EXPLAIN QUERY PLAN ${sql}`);
  const named = [...new Set([...sql.matchAll(/@(\w+)/g)].map((m) => m[1]))];
  if (named.length) return stmt.all(Object.fromEntries(named.map((k) => [k, null])));
  return stmt.all(...new Array((sql.match(/\?/g) || []).length).fill(null));
}

test('no statement on the archive scans a table that grows with the posts, at 500,000 posts', async () => {
  const dir = tempDir('plans');
  const file = path.join(dir, DB_FILE);
  // The layout is made first, so that only the modules' own statements are collected.
  openDatabase(file, { role: 'engine' }).close();
  const statements = (await prepared(() => exercise(dir))).filter((sql) => /^(SELECT|WITH|INSERT|UPDATE|DELETE)\b/i.test(sql) && [...tablesOf(sql).values()].some((t) => GROWING.has(t)));
  assert.equal(statisticsOf500k(file), CHANNELS * PER_CHANNEL + 85);

  const db = new Database(file, { readonly: true });
  const scans = [];
  for (const sql of statements) {
    const names = tablesOf(sql);
    for (const row of planOf(db, sql)) {
      // A virtual table read with a constraint (a full-text match, a rowid) reads its index.
      const m = /^SCAN (\w+)(?! VIRTUAL TABLE INDEX \d+:.)/.exec(row.detail);
      const table = m && names.get(m[1]);
      if (!table || !GROWING.has(table)) continue;
      if (INTENDED.some((s) => s.table === table && s.sql.test(sql))) continue;
      scans.push(`${row.detail}\n    in: ${sql.replace(/\s+/g, ' ')}`);
    }
  }
  db.close();
  // The collection worked: the archive's reads, the links' queries and the atlas's are all here.
  for (const words of ['FROM archive_posts p LEFT JOIN archive_post_figures', 'archive_post_refs r', 'atlas_fts MATCH', 'FROM atlas_embeddings', 'FROM archive_channel_snapshots']) {
    assert.ok(statements.some((s) => s.includes(words)), `a statement with "${words}" was collected`);
  }
  assert.deepEqual(scans, [], `statements scanning a table of 500,000 posts:\n${scans.join('\n')}`);
  assert.ok(INTENDED.every((s) => statements.some((sql) => s.sql.test(sql))), 'every intended scan is of a statement still in use');
});
