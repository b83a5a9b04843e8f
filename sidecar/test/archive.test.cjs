'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const Database = require('better-sqlite3');
const { Archive } = require('../lib/archive.cjs');
const { withArchive } = require('../lib/archiving.cjs');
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
  other.prepare("UPDATE archive_posts SET views = 999, text = 'changed elsewhere' WHERE raw_id = 1").run();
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
