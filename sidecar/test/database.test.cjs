'use strict';
// engine.db has one owner: every layout an earlier version wrote opens with
// every key, session, post, snapshot and cached vector intact, and the
// numbered migrations run in order, once, all or nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const Database = require('better-sqlite3');
const { DB_FILE, migrate, layoutVersion, openDatabase } = require('../dist/lib/database.cjs');
const { MIGRATIONS } = require('../dist/lib/migrations.cjs');
const { Store } = require('../dist/lib/store.cjs');
const { Archive } = require('../dist/lib/archive.cjs');
const { AtlasCache, textHash } = require('../dist/lib/atlas/cache.cjs');
const { tempDir } = require('../testkit/engine.cjs');
const C = require('../testkit/db/contents.cjs');

const LATEST = MIGRATIONS.at(-1).version;
const FIXTURES = path.join(__dirname, 'fixtures/db');

/** An application folder holding the fixture as its engine.db. */
function appDirWith(fixture) {
  const dir = tempDir(`layout-${fixture}`);
  fs.writeFileSync(path.join(dir, DB_FILE), zlib.gunzipSync(fs.readFileSync(path.join(FIXTURES, `${fixture}.db.gz`))), { mode: 0o600 });
  return dir;
}

const iso = (ms) => new Date(ms).toISOString();
const figures = (p) => ({ views: p.views, forwards: p.forwards, reactions: p.reactions });

/** The archive as the fixture's two readings left it. */
const [first1, first2, first3] = C.POSTS_FIRST;
const [second1, second3] = C.POSTS_SECOND;
const EXPECTED_POSTS = [
  { post: second3, seen: C.T0, updated: C.T1, snaps: [[C.T0, first3], [C.T1, second3]] },
  { post: first2, seen: C.T0, updated: C.T0, snaps: [[C.T0, first2]] },
  { post: second1, seen: C.T0, updated: C.T1, snaps: [[C.T0, first1], [C.T1, second1]] },
];

function checkArchive(archive) {
  assert.deepEqual(
    archive.channels().map(({ handle, name, subs, postCount }) => ({ handle, name, subs, postCount })),
    [{ handle: C.HANDLE, name: 'TechPulse Daily', subs: C.SUBS[1], postCount: 3 }],
  );
  assert.deepEqual(archive.channelSnapshots(C.HANDLE), [
    { at: iso(C.T0), subs: C.SUBS[0] },
    { at: iso(C.T1), subs: C.SUBS[1] },
  ]);
  const posts = archive.posts(C.HANDLE);
  assert.deepEqual(
    posts.map((p) => p.raw_id),
    EXPECTED_POSTS.map((e) => e.post.raw_id),
  );
  for (const [i, { post, seen, updated, snaps }] of EXPECTED_POSTS.entries()) {
    const got = posts[i];
    assert.deepEqual(
      { ...got },
      {
        raw_id: post.raw_id,
        published_at: post.published_at,
        text: post.text,
        ...figures(post),
        reactions_breakdown: post.reactions_breakdown,
        replies: post.replies,
        has_media: post.has_media,
        media_kind: post.media_kind ?? null,
        media_path: post.media_path ?? null,
        edited_at: null,
        grouped_id: post.grouped_id ?? null,
        first_seen_at: iso(seen),
        updated_at: iso(updated),
      },
      `post ${post.raw_id}`,
    );
    assert.deepEqual(
      archive.postSnapshots(C.HANDLE, post.raw_id),
      snaps.map(([at, p]) => ({ at: iso(at), ...figures(p) })),
      `snapshots of post ${post.raw_id}`,
    );
  }
}

function checkAtlas(cache) {
  for (const v of C.VECTORS) {
    const got = cache.vectors(v.model, [textHash(v.text)]).get(textHash(v.text));
    assert.ok(got, `vector of ${v.text}`);
    assert.deepEqual(Array.from(got), v.vec);
  }
  assert.deepEqual(cache.map(C.MAP.key), { version: C.MAP.version, result: C.MAP.result });
  assert.deepEqual(
    cache.ftsSearch('"кавычки"', [C.HANDLE], 10).map((r) => r.rawId),
    [3],
  );
}

const LAYOUTS = [
  { fixture: 'kv-without-rowid', archive: false, atlas: false },
  { fixture: 'wide-archive', archive: true, atlas: true },
  { fixture: 'unversioned', archive: true, atlas: true },
];

for (const layout of LAYOUTS) {
  test(`a database of the ${layout.fixture} layout opens with everything it held`, () => {
    const dir = appDirWith(layout.fixture);
    const logs = [];
    const store = new Store(dir, { log: (m) => logs.push(m) });
    const archive = new Archive(dir, { log: (m) => logs.push(m), now: () => C.T1 + 3600e3 });
    const cache = new AtlasCache(path.join(dir, DB_FILE));
    try {
      assert.equal(layoutVersion(store.db), LATEST);
      assert.deepEqual(logs, MIGRATIONS.map((m) => `engine.db: layout ${m.version} (${m.name})`), 'migrated once, by the first connection');
      for (const [key, value] of Object.entries(C.KEYS)) assert.deepEqual(store.get(key), value, key);
      for (const [key, value] of Object.entries(C.STATE)) assert.deepEqual(store.getState(key), value, key);
      const kv = store.db.prepare("SELECT sql FROM sqlite_schema WHERE name = 'kv'").pluck().get();
      assert.doesNotMatch(kv, /WITHOUT\s+ROWID/i);
      assert.equal(store.db.pragma('integrity_check', { simple: true }), 'ok');
      if (layout.archive) checkArchive(archive);
      if (layout.atlas) checkAtlas(cache);
      // What the layout lacked is there and usable.
      archive.record('@fresh_channel', { channel: { name: 'Fresh', subs: 5 }, posts: [{ id: 7, text: 'new', views: 1 }] });
      assert.equal(archive.post('@fresh_channel', 7).text, 'new');
      cache.putVectors('m', [{ hash: 'h', vec: new Float32Array([1, 2]) }]);
      assert.deepEqual(Array.from(cache.vectors('m', ['h']).get('h')), [1, 2]);
      store.set('language', 'en');
    } finally {
      cache.close();
      archive.close();
      store.close();
    }
    // Opened again, nothing is migrated twice and the writes are there.
    const again = new Store(dir, { log: (m) => logs.push(m) });
    try {
      assert.equal(logs.length, MIGRATIONS.length);
      assert.equal(again.get('language'), 'en');
      assert.deepEqual(again.get('channels'), C.KEYS.channels);
    } finally {
      again.close();
    }
  });
}

test('a fresh engine.db is at the latest layout, user-only, whichever connection opens it first', () => {
  for (const first of ['archive', 'store']) {
    const dir = tempDir(`fresh-${first}`);
    const open = { archive: () => new Archive(dir), store: () => new Store(dir) };
    const a = open[first]();
    const b = open[first === 'archive' ? 'store' : 'archive']();
    try {
      assert.ok(LATEST >= 1);
      assert.equal(layoutVersion(a.db), LATEST);
      assert.equal(fs.statSync(path.join(dir, DB_FILE)).mode & 0o777, 0o600);
      // The store's page size holds whoever created the file.
      assert.equal(a.db.pragma('page_size', { simple: true }), 16384);
    } finally {
      b.close();
      a.close();
    }
  }
});

test('migrations run in order, only those above the version, and a failing one changes nothing', () => {
  const db = new Database(':memory:');
  const ran = [];
  const step = (version, fail = false) => ({
    version,
    name: `step ${version}`,
    up(d) {
      ran.push(version);
      d.exec(`CREATE TABLE t${version} (x)`);
      if (fail) throw new Error(`step ${version} failed`);
    },
  });
  try {
    assert.equal(migrate(db, [step(1), step(2)]), 2);
    assert.deepEqual(ran, [1, 2]);
    assert.equal(migrate(db, [step(1), step(2)]), 2);
    assert.deepEqual(ran, [1, 2], 'nothing runs twice');
    assert.throws(() => migrate(db, [step(1), step(2), step(3), step(4, true)]), /step 4 failed/);
    assert.deepEqual(ran, [1, 2, 3, 4]);
    assert.equal(layoutVersion(db), 2);
    assert.equal(db.prepare("SELECT count(*) FROM sqlite_schema WHERE name IN ('t3', 't4')").pluck().get(), 0, 'rolled back whole');
  } finally {
    db.close();
  }
});

test('a database from a newer engine is opened as it is, not migrated back', () => {
  const dir = tempDir('newer');
  const file = path.join(dir, DB_FILE);
  const newer = new Database(file);
  newer.pragma('user_version = 99');
  newer.close();
  const db = openDatabase(file, { role: 'store' });
  try {
    assert.equal(layoutVersion(db), 99);
  } finally {
    db.close();
  }
});
