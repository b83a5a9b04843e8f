'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { makeSim, waitFor, failsWith } = require('../testkit/engine.cjs');
const { CHANNELS } = require('../dist/lib/sim/catalog.cjs');

const NOW = Date.parse('2026-12-01T12:00:00Z');
const DAY = 86_400_000;

/** Checks a file is a well-formed 8-bit PNG (truecolour or indexed); returns its size. */
function readPng(file) {
  const buf = fs.readFileSync(file);
  assert.deepEqual([...buf.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks = {};
  for (let at = 8; at < buf.length; ) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    assert.equal(buf.readUInt32BE(at + 8 + len), zlib.crc32(buf.subarray(at + 4, at + 8 + len)), `${type} CRC`);
    chunks[type] = body;
    at += 12 + len;
  }
  assert.ok(chunks.IEND);
  const width = chunks.IHDR.readUInt32BE(0);
  const height = chunks.IHDR.readUInt32BE(4);
  const colourType = chunks.IHDR[9];
  assert.ok(colourType === 2 || (colourType === 3 && chunks.PLTE), 'truecolour, or indexed with a palette');
  assert.equal(zlib.inflateSync(chunks.IDAT).length, height * (1 + width * (colourType === 2 ? 3 : 1)));
  return { width, height };
}

/** Fields of a raw post as the channel view maps them. */
function assertRawPost(p, now) {
  assert.ok(Number.isSafeInteger(p.id) && p.id > 0);
  assert.equal(new Date(p.published_at).toISOString(), p.published_at);
  assert.ok(Date.parse(p.published_at) <= now, 'never from the future');
  assert.equal(typeof p.text, 'string');
  assert.equal(typeof p.has_media, 'boolean');
  assert.equal(p.media_path === null, !p.has_media);
  for (const k of ['views', 'forwards', 'reactions']) assert.ok(Number.isSafeInteger(p[k]) && p[k] >= 0, k);
  assert.ok(p.forwards <= p.views && p.reactions <= p.views);
  assert.equal(p.reactions_breakdown.reduce((a, r) => a + r.count, 0), p.reactions);
  for (const r of p.reactions_breakdown) assert.deepEqual(Object.keys(r), ['emoji', 'count']);
}

test('the world has at least twelve public channels in English and Russian', async () => {
  const s = makeSim();
  try {
    await s.signIn();
    const langs = new Set(CHANNELS.map((c) => c.lang));
    assert.ok(CHANNELS.length >= 12);
    assert.deepEqual([...langs].sort(), ['en', 'ru']);
    for (const c of CHANNELS) {
      const p = await s.run('preview_channel', { username: c.handle });
      assert.equal(p.status, 'success');
      assert.equal(p.handle, `@${c.handle}`);
      assert.equal(p.name, c.title);
      assert.equal(p.description, c.description);
      assert.ok(Number.isSafeInteger(p.subs) && p.subs > 1000);
      assert.ok(Number.isSafeInteger(p.posts) && p.posts > 500 && p.posts <= 6000, `${c.handle} has ${p.posts} posts`);
      assert.match(p.avgViews, /^\d+(\.\d+)?[kM]?$/);
      assert.match(p.er, /^\d+\.\d%$/);
    }
  } finally {
    s.close();
  }
});

test('a channel resolves from any way a user types it', async () => {
  const s = makeSim();
  try {
    await s.signIn();
    for (const typed of ['techpulse_daily', '@TechPulse_Daily', 't.me/techpulse_daily', 'https://t.me/s/techpulse_daily', ' @techpulse_daily ']) {
      assert.equal((await s.run('preview_channel', { username: typed })).handle, '@techpulse_daily', typed);
    }
  } finally {
    s.close();
  }
});

test('failing handles fail every channel command with the text a real account would get', async () => {
  const s = makeSim();
  try {
    await s.signIn();
    const cases = [
      ['private_lounge', /^CHANNEL_PRIVATE: /],
      ['deleted_channel', /^CHANNEL_INVALID: .*deleted/],
      ['flood_wait_demo', /^FLOOD_WAIT_37: A wait of 37 seconds/],
      ['lost_connection', /ECONNRESET/],
      ['expired_session', /^AUTH_KEY_UNREGISTERED: /],
      ['no_such_channel_here', /^USERNAME_NOT_OCCUPIED: /],
      // A name that is also a property of every JavaScript object is still just a name.
      ['constructor', /^USERNAME_NOT_OCCUPIED: /],
      ['ab', /^USERNAME_INVALID: /],
      ['', /^USERNAME_INVALID: /],
    ];
    for (const [username, error] of cases) {
      await failsWith(s.run('preview_channel', { username }), error, `preview ${username}`);
      await failsWith(s.run('scan_channel', { username, offset_id: 0 }), error, `scan ${username}`);
      await failsWith(s.run('refresh_channel', { username, since_id: 1 }), error, `refresh ${username}`);
    }
    assert.deepEqual(s.notices, [], 'a failed scan starts no background pass');
  } finally {
    s.close();
  }
});

test('scan: the pinned post, then the 199 newest; pictures on disk; then a background pass to the cap', async () => {
  const s = makeSim({ KORVANE_SIM_BATCH_MS: '1' });
  try {
    await s.signIn();
    const r = await s.run('scan_channel', { username: 'techpulse_daily', offset_id: 0 });
    assert.equal(r.channel_title, 'TechPulse Daily');
    assert.equal(r.handle, '@techpulse_daily');
    assert.ok(r.subscribers_count > 100000);
    assert.equal(r.can_view_stats, false);
    assert.equal(r.stats_dc, null);
    assert.equal(r.posts.length, 200);
    assert.equal(r.posts[0].id, r.pinned_id);
    const rest = r.posts.slice(1);
    for (let i = 1; i < rest.length; i++) assert.ok(rest[i].id < rest[i - 1].id, 'newest first');
    assert.ok(r.pinned_id < rest.at(-1).id, 'the pinned post is an older one');
    for (const p of r.posts) assertRawPost(p, NOW);
    assert.ok(NOW - Date.parse(rest[0].published_at) < DAY, 'the newest post is from today');
    assert.ok(rest.some((p) => /https?:\/\/|t\.me\//.test(p.text)) && rest.some((p) => !/https?:\/\/|t\.me\//.test(p.text)));
    const media = r.posts.filter((p) => p.has_media);
    assert.ok(media.length > 20 && media.length < 180);
    for (const p of media) {
      assert.equal(p.media_path, `sim/techpulse_daily/${p.id}.png`);
      assert.deepEqual(readPng(path.join(s.mediaDir, p.media_path)), { width: 240, height: 135 });
    }

    await waitFor(() => s.notices.some((n) => n.type === 'background_complete'), 30000);
    const batches = s.notices.filter((n) => n.type === 'background');
    assert.equal(r.background.cap, 5000);
    let seen = new Set(r.posts.map((p) => p.id));
    let total = 0;
    for (const b of batches) {
      assert.deepEqual(Object.keys(b).sort(), ['cap', 'handle', 'new_posts', 'total_so_far', 'type']);
      assert.equal(b.handle, '@techpulse_daily');
      assert.equal(b.cap, 5000);
      total += b.new_posts.length;
      assert.equal(b.total_so_far, total);
      for (const p of b.new_posts) {
        assert.ok(!seen.has(p.id), `post ${p.id} sent twice`);
        assert.ok(p.id < rest.at(-1).id, 'older than the foreground');
        seen.add(p.id);
      }
    }
    assertRawPost(batches.at(-1).new_posts.at(-1), NOW);
    assert.equal(total, 5000);
    assert.deepEqual(s.notices.at(-1), { type: 'background_complete', handle: '@techpulse_daily', total_so_far: 5000, cap: 5000 });
    seen = null;

    // A smaller channel's pass ends when its history does.
    s.notices.length = 0;
    const small = await s.run('scan_channel', { username: 'indie_dev_notes', offset_id: 0 });
    await waitFor(() => s.notices.some((n) => n.type === 'background_complete'));
    assert.equal(small.background.cap, small.total_posts - 200);
    assert.equal(s.notices.at(-1).total_so_far, small.total_posts - 200);
  } finally {
    s.close();
  }
});

test('a cancelled or replaced background pass ends with background_error and sends nothing more', async () => {
  const s = makeSim({ KORVANE_SIM_BATCH_MS: '20' });
  try {
    await s.signIn();
    await s.run('scan_channel', { username: 'afisha_msk', offset_id: 0 });
    await waitFor(() => s.notices.length >= 1);
    await s.run('scan_channel', { username: 'kino_vecher', offset_id: 0 });
    const replaced = s.notices.find((n) => n.type === 'background_error');
    assert.equal(replaced.handle, '@afisha_msk');
    assert.equal(replaced.cancelled, true);
    await waitFor(() => s.notices.some((n) => n.type === 'background' && n.handle === '@kino_vecher'));
    assert.deepEqual(await s.run('cancel_background_scan'), { status: 'cancelled', cancelled: 1 });
    const count = s.notices.length;
    assert.equal(s.notices.at(-1).type, 'background_error');
    assert.equal(s.notices.at(-1).handle, '@kino_vecher');
    await new Promise((r) => setTimeout(r, 120));
    assert.equal(s.notices.length, count, 'no notices after the cancel');
    assert.deepEqual(await s.run('cancel_background_scan'), { status: 'cancelled', cancelled: 0 });
  } finally {
    s.close();
  }
});

test('as time passes: new posts appear, counters grow with age, subscribers drift; refresh reports both', async () => {
  const then = makeSim();
  const later = makeSim({ KORVANE_SIM_NOW: new Date(NOW + 2 * DAY).toISOString() });
  try {
    await then.signIn();
    await later.signIn();
    const scan = await then.run('scan_channel', { username: 'space_frontier', offset_id: 0 });
    then.sim.shutdown();
    const held = scan.posts.slice(1, 6);
    const newest = scan.posts[1].id;
    const r = await later.run('refresh_channel', { username: 'space_frontier', since_id: newest, ids: [...held.map((p) => p.id), 999999999, 'x'] });
    assert.deepEqual(Object.keys(r).sort(), ['can_view_stats', 'channel_title', 'delta_posts', 'handle', 'refreshed_posts', 'stats_dc', 'status', 'subscribers_count']);
    assert.deepEqual(r.refreshed_posts.map((p) => p.id), held.map((p) => p.id), 'unknown ids are skipped');
    for (const [i, p] of r.refreshed_posts.entries()) {
      assert.equal(p.text, held[i].text);
      assert.ok(p.views > held[i].views, `post ${p.id} gained views`);
    }
    assert.ok(r.delta_posts.length > 3, 'two days bring new posts');
    for (const p of r.delta_posts) {
      assert.ok(p.id > newest);
      assert.ok(Date.parse(p.published_at) > Date.parse(scan.posts[1].published_at));
      assertRawPost(p, NOW + 2 * DAY);
    }
    assert.notEqual(r.subscribers_count, scan.subscribers_count);
    assert.ok(Math.abs(r.subscribers_count / scan.subscribers_count - 1) < 0.05);
    const noSince = await later.run('refresh_channel', { username: 'space_frontier', ids: [newest] });
    assert.deepEqual(noSince.delta_posts, []);
  } finally {
    then.close();
    later.close();
  }
});

test('view curves only where the account may read statistics', async () => {
  const s = makeSim();
  try {
    await s.signIn();
    const admin = await s.run('scan_channel', { username: 'indie_dev_notes', offset_id: 0 });
    s.sim.shutdown();
    assert.equal(admin.can_view_stats, true);
    assert.equal(admin.stats_dc, 2);
    for (const p of [admin.posts[1], admin.posts[150]]) {
      const st = await s.run('get_message_stats', { username: 'indie_dev_notes', msg_id: p.id });
      assert.equal(st.available, true);
      assert.equal(st.points.length, 24);
      for (let i = 1; i < st.points.length; i++) assert.ok(st.points[i] >= st.points[i - 1], 'cumulative');
      assert.ok(st.points.at(-1) <= p.views && st.points.at(-1) > 0.9 * p.views);
    }
    assert.equal((await s.run('get_message_stats', { username: 'indie_dev_notes', msg_id: 1 })).available, false);
    const other = await s.run('get_message_stats', { username: 'techpulse_daily', msg_id: 25000 });
    assert.deepEqual([other.available, other.points], [false, []]);
  } finally {
    s.close();
  }
});

test('content_topics gives each channel a weighted topic profile; get_post gives the full post', async () => {
  const s = makeSim();
  try {
    await s.signIn();
    const t = await s.run('content_topics', { handles: ['@kino_vecher', 'ai_digest', '@private_lounge', '@nobody_here'] });
    assert.equal(t.status, 'success');
    assert.deepEqual(Object.keys(t.profiles).sort(), ['@ai_digest', '@kino_vecher', '@nobody_here', '@private_lounge']);
    for (const h of ['@kino_vecher', '@ai_digest']) {
      const topics = t.profiles[h];
      assert.ok(topics.length >= 2);
      const sum = topics.reduce((a, x) => a + x.weight, 0);
      assert.ok(Math.abs(sum - 1) < 0.05, `${h} weights sum to ${sum}`);
      for (let i = 1; i < topics.length; i++) assert.ok(topics[i].weight <= topics[i - 1].weight);
      for (const x of topics) assert.deepEqual(Object.keys(x), ['id', 'name', 'weight']);
    }
    assert.equal(t.profiles['@kino_vecher'][0].name.match(/[а-я]/i) !== null, true, 'Russian channels have Russian topics');
    assert.deepEqual(t.profiles['@private_lounge'], []);

    const scan = await s.run('scan_channel', { username: 'kino_vecher', offset_id: 0 });
    s.sim.shutdown();
    const post = scan.posts[7];
    const full = await s.run('get_post', { handle: 'kino_vecher', raw_id: post.id });
    assert.equal(full.text, post.text);
    assert.equal(full.handle, '@kino_vecher');
    await failsWith(s.run('get_post', { handle: 'kino_vecher', raw_id: 1 }), /^MESSAGE_ID_INVALID/);
  } finally {
    s.close();
  }
});

test('a fixed seed and clock give the same world; another seed gives another', async () => {
  const scanWith = async (env) => {
    const s = makeSim(env);
    try {
      await s.signIn();
      const r = await s.run('scan_channel', { username: 'finansy_prosto', offset_id: 0 });
      s.sim.shutdown();
      return r;
    } finally {
      s.close();
    }
  };
  const a = await scanWith({});
  const b = await scanWith({});
  const c = await scanWith({ KORVANE_SIM_SEED: 'another' });
  assert.deepEqual(a, b);
  assert.notDeepEqual(a.posts.map((p) => p.text), c.posts.map((p) => p.text));
});
