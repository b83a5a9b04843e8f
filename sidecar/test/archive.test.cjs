'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const Database = require('better-sqlite3');
const { Archive } = require('../dist/lib/archive.cjs');
const { withArchive } = require('../dist/lib/archiving.cjs');
const { tempDir, waitFor } = require('../testkit/engine.cjs');

function post(id, over = {}) {
  return {
    id,
    published_at: new Date(Date.UTC(2026, 10, 1) + id * 60_000).toISOString(),
    text: `post ${id}`,
    views: 100 + id,
    forwards: 2,
    reactions: 5,
    reactions_breakdown: [{ emoji: '👍', count: 5 }],
    has_media: false,
    media_path: null,
    ...over,
  };
}

/** An archive whose clock moves one minute per read of it. */
function clocked(dir = tempDir('archive')) {
  let t = Date.UTC(2026, 11, 1);
  const logs = [];
  const archive = new Archive(dir, { log: (m) => logs.push(m), now: () => (t += 60_000) });
  return { archive, dir, logs };
}

test('posts are kept once per channel and id, with a snapshot only when their figures moved', () => {
  const { archive } = clocked();
  archive.record('@chan_one', { channel: { name: 'Chan', subs: 1000 }, posts: [post(1), post(2), post(3)] });
  const v1 = archive.version(['@chan_one']);
  // The same posts again: one unchanged, one with more views, one with a later
  // media path but no figures at all (a partial read keeps what was known).
  archive.record('chan_one', { channel: { subs: 1010 }, posts: [post(1), post(2, { views: 500 }), { id: 3, media_path: 'x/3.jpg', has_media: true }] });
  // Same id in another channel is another post.
  archive.record('t.me/chan_two', { posts: [post(1)] });

  const posts = archive.posts('@chan_one');
  assert.deepEqual(posts.map((p) => p.raw_id), [3, 2, 1]);
  assert.equal(archive.post('@chan_one', 2).views, 500);
  const p3 = archive.post('@chan_one', 3);
  assert.equal(p3.views, 103, 'a read without figures keeps the known ones');
  assert.equal(p3.text, 'post 3', 'a read without text keeps the text');
  assert.equal(p3.media_path, 'x/3.jpg');
  assert.deepEqual(archive.post('@chan_one', 1).reactions_breakdown, [{ emoji: '👍', count: 5 }]);

  assert.deepEqual(archive.postSnapshots('@chan_one', 1).map((s) => s.views), [101]);
  assert.deepEqual(archive.postSnapshots('@chan_one', 2).map((s) => s.views), [102, 500]);
  assert.deepEqual(archive.postSnapshots('@chan_one', 3).map((s) => s.views), [103]);
  assert.deepEqual(archive.channelSnapshots('@chan_one').map((s) => s.subs), [1000, 1010]);

  const chans = archive.channels();
  assert.deepEqual(
    chans.map((c) => [c.handle, c.name, c.subs, c.postCount]),
    [
      ['@chan_one', 'Chan', 1010, 3],
      ['@chan_two', null, null, 1],
    ],
  );
  assert.equal(archive.version(['@chan_one']), v1, 'figures alone do not change the version');
  archive.record('@chan_one', { posts: [post(2, { text: 'edited' })] });
  const v2 = archive.version(['@chan_one']);
  assert.notEqual(v2, v1, 'an edited text changes it');
  archive.record('@chan_one', { posts: [post(4)] });
  assert.notEqual(archive.version(['@chan_one']), v2, 'a new post changes it');
  archive.close();
});


test('a post changed by another connection between batches is compared with what is on disk', () => {
  const { archive } = clocked();
  archive.record('@chan_one', { posts: [post(1), post(2)] });
  const other = new Database(archive.file);
  other.prepare("UPDATE archive_posts SET text = 'changed elsewhere' WHERE raw_id = 1").run();
  other.prepare('UPDATE archive_post_figures SET views = 999 WHERE post_id = (SELECT id FROM archive_posts WHERE raw_id = 1)').run();
  other.close();
  // The same reading as the first batch: it now differs from the stored row.
  archive.record('@chan_one', { posts: [post(1), post(2)] });
  const p1 = archive.post('@chan_one', 1);
  assert.equal(p1.views, 101);
  assert.equal(p1.text, 'post 1');
  assert.deepEqual(archive.postSnapshots('@chan_one', 1).map((s) => s.views), [101, 101]);
  assert.deepEqual(archive.postSnapshots('@chan_one', 2).map((s) => s.views), [102]);
  archive.close();
});
test('posts can be read by date, below an id, a page at a time, and across channels while writing', () => {
  const { archive } = clocked();
  const many = [];
  for (let id = 1; id <= 1203; id++) many.push(post(id));
  archive.record('@big_chan', { posts: many });
  archive.record('@small_chan', { posts: [post(7)] });

  assert.deepEqual(archive.posts('@big_chan', { limit: 3 }).map((p) => p.raw_id), [1203, 1202, 1201]);
  assert.deepEqual(archive.posts('@big_chan', { beforeId: 5 }).map((p) => p.raw_id), [4, 3, 2, 1]);
  const since = post(1200).published_at;
  assert.deepEqual(archive.posts('@big_chan', { since }).map((p) => p.raw_id), [1203, 1202, 1201, 1200]);
  assert.deepEqual(archive.posts('@nobody_here'), []);

  // Every post read again with new figures, some twice in one batch: each
  // reading that moved them is one snapshot of its own post.
  archive.record('@big_chan', { posts: [...many.map((p) => ({ ...p, views: p.views + 1 })), post(600, { views: 5000 }), post(600, { views: 5000 })] });
  for (const id of [1, 2, 63, 64, 65, 600, 1139, 1202, 1203]) {
    const want = id === 600 ? [700, 701, 5000] : [100 + id, 101 + id];
    assert.deepEqual(archive.postSnapshots('@big_chan', id).map((s) => s.views), want, `post ${id}`);
    assert.equal(archive.post('@big_chan', id).views, want[want.length - 1]);
  }

  // The iterator must not hold the connection: a write between its steps works.
  const seen = [];
  let wrote = false;
  for (const p of archive.postsOf(['@big_chan', '@small_chan'])) {
    seen.push(`${p.handle}/${p.raw_id}`);
    if (seen.length === 700 && !wrote) wrote = archive.record('@small_chan', { posts: [post(8)] });
  }
  assert.equal(wrote, true);
  assert.equal(seen.length, 1203 + 2);
  assert.equal(new Set(seen).size, seen.length);
  assert.equal(seen[0], '@big_chan/1203');
  assert.equal(seen[1202], '@big_chan/1');
  archive.close();
});

test('a batch that meets a locked database is queued and written once the lock is gone', async () => {
  const { archive, dir, logs } = clocked();
  archive.record('@locked_chan', { posts: [post(1)] });
  const other = new Database(path.join(dir, 'engine.db'));
  other.exec('BEGIN IMMEDIATE');
  const started = Date.now();
  assert.equal(archive.record('@locked_chan', { posts: [post(2)] }), false);
  assert.equal(archive.record('@locked_chan', { posts: [post(3), post(2, { views: 900 })] }), false);
  assert.ok(Date.now() - started < 2000, 'a lock never stalls the caller for long');
  assert.ok(logs.some((m) => /wait for the database/.test(m)));
  other.exec('COMMIT');
  other.close();
  await waitFor(() => archive.queue.length === 0, 10000);
  assert.deepEqual(archive.posts('@locked_chan').map((p) => [p.raw_id, p.views]), [
    [3, 103],
    [2, 900],
    [1, 101],
  ]);
  archive.close();
});

test('an archive opened while another connection locks the new database makes its tables later and keeps what came meanwhile', async () => {
  const dir = tempDir('archive-open-locked');
  const other = new Database(path.join(dir, 'engine.db'));
  other.pragma('journal_mode = WAL');
  other.exec('CREATE TABLE kv (key TEXT PRIMARY KEY, value BLOB)');
  other.exec('BEGIN EXCLUSIVE');
  const logs = [];
  const archive = new Archive(dir, { log: (m) => logs.push(m) });
  assert.deepEqual(archive.posts('@late_chan'), []);
  assert.equal(archive.record('@late_chan', { posts: [post(1), post(2)] }), false);
  other.exec('COMMIT');
  other.close();
  await waitFor(() => archive.queue.length === 0, 10000);
  assert.deepEqual(archive.posts('@late_chan').map((p) => p.raw_id), [2, 1]);
  assert.ok(logs.some((m) => /locked/.test(m)));
  archive.close();
});

test('the wrapper archives results and background posts before passing them on', async () => {
  const { archive } = clocked();
  const seenAtNotify = [];
  const fake = {
    has: () => true,
    async execute(command, args, ctx) {
      if (command === 'scan_channel') {
        setImmediate(() => ctx.notify({ type: 'background', handle: '@wrap_chan', total_so_far: 1, cap: 1, new_posts: [post(1)] }));
        return { status: 'success', handle: '@wrap_chan', channel_title: 'Wrapped', subscribers_count: 42, posts: [post(3), post(2)] };
      }
      if (command === 'refresh_channel') return { status: 'success', handle: '@wrap_chan', subscribers_count: 43, refreshed_posts: [post(2, { views: 7 })], delta_posts: [post(4)] };
      if (command === 'get_post') return { status: 'success', handle: '@wrap_chan', ...post(9) };
      if (command === 'preview_channel') return { status: 'success', handle: '@wrap_chan', name: 'Wrapped', subs: 44 };
      throw new Error('FLOOD_WAIT_5: wait');
    },
    shutdown() {},
  };
  const wrapped = withArchive(fake, archive);
  const ctx = { notify: (p) => seenAtNotify.push(archive.post('@wrap_chan', p.new_posts[0].id)) };
  await wrapped.execute('scan_channel', { username: 'wrap_chan' }, ctx);
  await waitFor(() => seenAtNotify.length === 1);
  assert.ok(seenAtNotify[0], 'the background post was archived before the notice went on');
  await wrapped.execute('refresh_channel', { username: 'wrap_chan' }, ctx);
  await wrapped.execute('get_post', { handle: '@wrap_chan', raw_id: 9 }, ctx);
  await wrapped.execute('preview_channel', { username: 'wrap_chan' }, ctx);
  await assert.rejects(wrapped.execute('content_topics', {}, ctx), /FLOOD_WAIT_5/);
  assert.deepEqual(archive.posts('@wrap_chan').map((p) => p.raw_id), [9, 4, 3, 2, 1]);
  assert.equal(archive.post('@wrap_chan', 2).views, 7);
  assert.deepEqual(archive.channelSnapshots('@wrap_chan').map((s) => s.subs), [42, 43, 44]);
  archive.close();
});

/** The archive's tables as engines wrote them before figures and snapshots were keyed by the post's id. */
const WIDE_TABLES = `
  CREATE TABLE archive_channels (handle TEXT PRIMARY KEY NOT NULL, name TEXT, subs INTEGER, last_seen_at TEXT,
    post_count INTEGER NOT NULL DEFAULT 0, text_version INTEGER NOT NULL DEFAULT 0);
  CREATE TABLE archive_posts (handle TEXT NOT NULL, raw_id INTEGER NOT NULL, published_at TEXT, text TEXT NOT NULL, views INTEGER,
    forwards INTEGER, reactions INTEGER, reactions_breakdown TEXT, replies INTEGER, has_media INTEGER NOT NULL DEFAULT 0, media_kind TEXT,
    media_path TEXT, edited_at TEXT, grouped_id TEXT, first_seen_at TEXT NOT NULL, updated_at TEXT NOT NULL, UNIQUE (handle, raw_id));
  CREATE INDEX archive_posts_published ON archive_posts (handle, published_at);
  CREATE TABLE archive_channel_snapshots (handle TEXT NOT NULL, at TEXT NOT NULL, subs INTEGER NOT NULL);
  CREATE INDEX archive_channel_snapshots_handle ON archive_channel_snapshots (handle, at);
  CREATE TABLE archive_post_snapshots (handle TEXT NOT NULL, raw_id INTEGER NOT NULL, at TEXT NOT NULL, views INTEGER, forwards INTEGER, reactions INTEGER);
  CREATE INDEX archive_post_snapshots_post ON archive_post_snapshots (handle, raw_id, at);
`;

test('an archive written with figures in the post rows keeps every post and snapshot in the current tables', () => {
  const dir = tempDir('archive-wide');
  const t = (minute) => new Date(Date.UTC(2026, 0, 1, 0, minute, 0, minute * 7)).toISOString();
  const old = new Database(path.join(dir, 'engine.db'));
  old.pragma('journal_mode = WAL');
  old.exec(WIDE_TABLES);
  old.exec(`
    INSERT INTO archive_channels VALUES ('@old_chan', 'Old', 20, '${t(3)}', 3, 2), ('@other_chan', NULL, NULL, '${t(3)}', 1, 1);
    INSERT INTO archive_posts VALUES
      ('@old_chan', 2, '${t(0)}', 'second', 20, 1, 3, '[{"emoji":"🔥","count":3}]', 4, 1, 'photo', 'tg/old_chan/2.jpg', NULL, '77', '${t(0)}', '${t(1)}'),
      ('@other_chan', 1, '${t(0)}', 'same id elsewhere', 5, 0, 0, '[]', 0, 0, NULL, NULL, NULL, NULL, '${t(0)}', '${t(0)}'),
      ('@old_chan', 1, '${t(0)}', 'first', 10, 2, 1, '[{"emoji":"👍","count":1}]', 0, 0, NULL, NULL, '${t(2)}', NULL, '${t(0)}', '${t(2)}'),
      ('@old_chan', 3, NULL, 'no figures yet', NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, '${t(0)}', '${t(0)}');
    INSERT INTO archive_post_snapshots VALUES
      ('@old_chan', 2, '${t(0)}', 15, 1, 2), ('@other_chan', 1, '${t(0)}', 5, 0, 0), ('@old_chan', 1, '${t(0)}', 8, 2, 1),
      ('@old_chan', 2, '${t(1)}', 20, 1, 3), ('@old_chan', 1, '${t(2)}', 10, 2, 1);
    INSERT INTO archive_channel_snapshots VALUES ('@old_chan', '${t(0)}', 18), ('@old_chan', '${t(3)}', 20);
    CREATE TABLE kv (key TEXT PRIMARY KEY, value BLOB);
    INSERT INTO kv VALUES ('left', 'alone');
  `);
  old.close();

  const { archive } = clocked(dir);
  const version = archive.version(['@old_chan', '@other_chan']);
  assert.deepEqual(
    archive.posts('@old_chan').map((p) => [p.raw_id, p.text, p.views, p.forwards, p.reactions, p.replies, p.updated_at]),
    [
      [3, 'no figures yet', null, null, null, null, t(0)],
      [2, 'second', 20, 1, 3, 4, t(1)],
      [1, 'first', 10, 2, 1, 0, t(2)],
    ],
  );
  const second = archive.post('@old_chan', 2);
  assert.deepEqual(
    [second.published_at, second.reactions_breakdown, second.has_media, second.media_kind, second.media_path, second.grouped_id, second.first_seen_at],
    [t(0), [{ emoji: '🔥', count: 3 }], true, 'photo', 'tg/old_chan/2.jpg', '77', t(0)],
  );
  assert.equal(archive.post('@old_chan', 1).edited_at, t(2));
  assert.deepEqual(archive.postSnapshots('@old_chan', 1), [
    { at: t(0), views: 8, forwards: 2, reactions: 1 },
    { at: t(2), views: 10, forwards: 2, reactions: 1 },
  ]);
  assert.deepEqual(archive.postSnapshots('@old_chan', 2).map((s) => [s.at, s.views]), [
    [t(0), 15],
    [t(1), 20],
  ]);
  assert.deepEqual(archive.postSnapshots('@other_chan', 1).map((s) => s.views), [5]);
  assert.deepEqual(archive.postSnapshots('@old_chan', 3), []);
  assert.deepEqual(archive.channelSnapshots('@old_chan').map((s) => s.subs), [18, 20]);
  assert.deepEqual(archive.channels().map((c) => [c.handle, c.postCount]), [
    ['@old_chan', 3],
    ['@other_chan', 1],
  ]);

  // New readings continue each post's snapshots after the moved ones.
  archive.record('@old_chan', { posts: [post(1, { text: 'first', views: 11, forwards: 2, reactions: 1 }), post(3, { views: 30 }), post(4)] });
  assert.deepEqual(archive.postSnapshots('@old_chan', 1).map((s) => s.views), [8, 10, 11]);
  assert.deepEqual(archive.postSnapshots('@old_chan', 3).map((s) => s.views), [30]);
  assert.deepEqual(archive.postSnapshots('@old_chan', 2).map((s) => s.views), [15, 20]);
  assert.deepEqual(archive.posts('@old_chan').map((p) => p.raw_id), [4, 3, 2, 1]);
  assert.notEqual(archive.version(['@old_chan', '@other_chan']), version);
  archive.close();

  // Opening it again moves nothing twice.
  const again = new Archive(dir);
  assert.deepEqual(again.postSnapshots('@old_chan', 1).map((s) => s.views), [8, 10, 11]);
  assert.equal(again.posts('@old_chan').length, 4);
  again.close();
  const db = new Database(path.join(dir, 'engine.db'), { readonly: true });
  assert.equal(db.pragma('integrity_check', { simple: true }), 'ok');
  assert.deepEqual(db.prepare("SELECT name FROM pragma_table_info('archive_posts') WHERE name IN ('views', 'updated_at')").pluck().all(), []);
  assert.equal(db.prepare("SELECT value FROM kv WHERE key = 'left'").pluck().get(), 'alone');
  db.close();
});
