'use strict';
// The large simulated world: its catalogue, the archive's many-reads write it
// is made with, and a (cut-down) world made into a data folder as the engine
// finds it on start.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Engine, tempDir } = require('../testkit/engine.cjs');
const { largeCatalog, LARGE_CHANNEL_COUNT, LARGE_HISTORY_MIN, LARGE_HISTORY_MAX } = require('../dist/lib/sim/catalog_large.cjs');
const { CHANNELS } = require('../dist/lib/sim/catalog.cjs');
const { SimChannel } = require('../dist/lib/sim/world.cjs');
const { Archive } = require('../dist/lib/archive.cjs');
const { Store } = require('../dist/lib/store.cjs');
const { parseUsername } = require('../dist/lib/handles.cjs');
const { buildLargeWorld, hasLargeWorld, WORLD_KEY } = require('../dist/lib/sim/large_world.cjs');

const NOW = Date.parse('2026-12-01T12:00:00Z');

test('the large catalogue has 100 distinct channels of 1,000 to 18,000 posts of history, about 450,000 in all', () => {
  const defs = largeCatalog('korvane');
  assert.equal(defs.length, LARGE_CHANNEL_COUNT);
  const handles = defs.map((d) => d.handle);
  assert.equal(new Set(handles).size, 100);
  for (const h of handles) assert.equal(parseUsername(`@${h}`), h, `${h} is a username Telegram would take`);
  // The small world's channels are all there, under their own handles.
  for (const c of CHANNELS) assert.ok(handles.includes(c.handle), c.handle);
  const histories = defs.map((d) => d.history);
  assert.ok(Math.min(...histories) >= LARGE_HISTORY_MIN && Math.max(...histories) <= LARGE_HISTORY_MAX);
  assert.ok(Math.max(...histories) > 15000, 'some channels are very large');
  const total = histories.reduce((a, b) => a + b, 0);
  assert.ok(total > 420000 && total < 480000, `total ${total}`);
  // Ids never collide across channels, or citations would point at the wrong post.
  const spans = defs.map((d) => [d.idBase, d.idBase + d.history * 1.2]).sort((a, b) => a[0] - b[0]);
  for (let i = 1; i < spans.length; i++) assert.ok(spans[i][0] !== spans[i - 1][0], 'distinct first ids');
});

test('the large catalogue is the same for a seed and differs between seeds', () => {
  assert.deepEqual(largeCatalog('a'), largeCatalog('a'));
  assert.notDeepEqual(
    largeCatalog('a').map((d) => d.history),
    largeCatalog('b').map((d) => d.history),
  );
});

test('recordMany writes what record() writes read by read, in one transaction', () => {
  const defs = largeCatalog('korvane').slice(0, 2);
  const reads = [];
  for (const def of defs) {
    const ch = new SimChannel(def, 'korvane');
    const n = Math.min(ch.count(NOW), 450);
    for (let at = 0; at < n; at += 200) {
      const posts = [];
      for (let i = at; i < Math.min(n, at + 200); i++) posts.push(ch.post(i, NOW));
      reads.push({ handle: `@${def.handle}`, channel: at === 0 ? { name: def.title, subs: ch.subsAt(NOW) } : null, posts });
    }
  }
  // The same post read twice later on, with moved figures, as a refresh would bring it.
  const again = { ...reads[0].posts[5], views: reads[0].posts[5].views + 10 };
  reads.push({ handle: reads[0].handle, posts: [again] });

  const one = new Archive(tempDir('one'), { now: () => NOW });
  const many = new Archive(tempDir('many'), { now: () => NOW });
  try {
    for (const r of reads) one.record(r.handle, r);
    many.recordMany(reads);
    for (const def of defs) {
      const h = `@${def.handle}`;
      assert.deepEqual(many.posts(h), one.posts(h));
    }
    assert.deepEqual(many.channels(), one.channels());
    const p = reads[0].posts[5];
    assert.deepEqual(many.postSnapshots(reads[0].handle, p.id), one.postSnapshots(reads[0].handle, p.id));
    assert.equal(many.post(reads[0].handle, p.id).views, again.views);
  } finally {
    one.close();
    many.close();
  }
});

test('recordMany writes nothing when a read fails part way', () => {
  const archive = new Archive(tempDir('fail'), { now: () => NOW });
  function* reads() {
    yield { handle: '@first_channel', channel: { name: 'First', subs: 10 }, posts: [{ id: 1, text: 'a', views: 1 }] };
    throw new Error('the world could not be made');
  }
  try {
    assert.throws(() => archive.recordMany(reads()), /could not be made/);
    assert.deepEqual(archive.channels(), []);
    assert.deepEqual(archive.posts('@first_channel'), []);
  } finally {
    archive.close();
  }
});

test('a large world made into a folder is what the engine and the page find there', async () => {
  const dir = tempDir('large');
  const made = await buildLargeWorld(dir, { seed: 'test-seed', now: NOW, channels: 3 });
  const defs = largeCatalog('test-seed').slice(0, 3);
  assert.deepEqual(made.handles, defs.map((d) => `@${d.handle}`));
  const counts = defs.map((d) => new SimChannel(d, 'test-seed').count(NOW));
  assert.equal(made.posts, counts.reduce((a, b) => a + b, 0));
  assert.ok(hasLargeWorld(dir, 'test-seed'));
  assert.ok(!hasLargeWorld(dir, 'other-seed'));

  const archive = new Archive(dir);
  const store = new Store(dir);
  try {
    assert.deepEqual(
      archive.channels().map((c) => [c.handle, c.postCount]).sort(),
      made.handles.map((h, i) => [h, counts[i]]).sort(),
    );
    const list = store.get('channels');
    assert.deepEqual(list.map((c) => c.handle), made.handles);
    for (const c of list) {
      assert.ok(c.subs > 0 && c.name && c.delta === '+0' && c.unread === 0);
      assert.ok(c.subsHistory.length > 1 && c.subsHistory.at(-1)[1] === c.subs);
    }
    // Each channel's post cache: 500 records, the pinned post first, then newest first, figures as archived.
    const h = made.handles[0];
    const cache = store.get(`scan:${h}`);
    assert.equal(cache.posts.length, 500);
    assert.equal(cache.posts[0].pinned, true);
    assert.ok(cache.posts.slice(1).every((p) => !p.pinned));
    const rest = cache.posts.slice(1).map((p) => p.rawId);
    assert.deepEqual(rest, [...rest].sort((a, b) => b - a));
    assert.equal(rest[0], archive.posts(h, { limit: 1 })[0].raw_id);
    const sample = cache.posts[10];
    assert.equal(sample.views, archive.post(h, sample.rawId).views);
    assert.equal(cache.stats.channel_title, list[0].name);
    assert.deepEqual(store.get('telegramAuth'), { apiId: '2040', apiHash: 'b18441a1ff607e10a989891a5462e627', phone: '+15550100101', authorized: true });
    assert.deepEqual(store.getState(WORLD_KEY), { world: 'large', seed: 'test-seed' });
  } finally {
    archive.close();
    store.close();
  }

  // The engine on that folder is signed in, knows the editions and leaves the world as it is.
  const engine = new Engine({ appDir: dir, env: { KORVANE_SIM_SEED: 'test-seed', KORVANE_SIM_WORLD: 'large', KORVANE_SIM_NOW: new Date(NOW).toISOString() } });
  try {
    const status = await engine.command('auth_status');
    assert.equal(status.status, 'authorized', JSON.stringify(status));
    const edition = defs.find((d) => !CHANNELS.some((c) => c.handle === d.handle)) ?? largeCatalog('test-seed')[20];
    const refreshed = await engine.command('refresh_channel', { username: `@${edition.handle}`, since_id: 1 });
    assert.equal(refreshed.channel_title, edition.title);
    assert.ok(refreshed.delta_posts.length > 0);
    assert.ok(!/made the large world/.test(engine.stderr), 'a folder that holds the world is not made again');
  } finally {
    await engine.close();
  }
});
