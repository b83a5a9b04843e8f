'use strict';
// The archive as the running engine fills it, and what a killed engine leaves.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const Database = require('better-sqlite3');
const { Engine, tempDir } = require('../testkit/engine.cjs');
const { Archive } = require('../dist/lib/archive.cjs');

function readArchive(dir) {
  const db = new Database(path.join(dir, 'engine.db'), { readonly: true });
  try {
    const integrity = db.pragma('integrity_check', { simple: true });
    const dups = db.prepare('SELECT handle, raw_id, count(*) AS n FROM archive_posts GROUP BY handle, raw_id HAVING n > 1').all();
    const ids = new Set(db.prepare("SELECT handle || '/' || raw_id FROM archive_posts").pluck().all());
    return { integrity, dups, ids };
  } finally {
    db.close();
  }
}

test('every post the sim engine hands out lands in the archive once', async () => {
  const engine = new Engine();
  try {
    await engine.signIn();
    const scan = await engine.command('scan_channel', { username: 'indie_dev_notes', offset_id: 0 });
    await engine.until(() => engine.notices('background_complete').length === 1, 30000);
    const background = engine.notices('background').flatMap((n) => n.new_posts);
    const post = await engine.command('get_post', { handle: '@indie_dev_notes', raw_id: scan.posts[5].id });
    await engine.command('refresh_channel', { username: 'indie_dev_notes', ids: [scan.posts[0].id] });
    await engine.command('preview_channel', { username: 'indie_dev_notes' });

    const archive = new Archive(engine.appDir);
    try {
      const kept = archive.posts('@indie_dev_notes');
      const expected = new Set([...scan.posts, ...background].map((p) => p.id));
      assert.equal(kept.length, expected.size);
      assert.deepEqual(new Set(kept.map((p) => p.raw_id)), expected);
      const one = archive.post('@indie_dev_notes', post.id);
      assert.equal(one.text, post.text);
      assert.equal(one.views, post.views);
      assert.equal(one.published_at, post.published_at);
      assert.deepEqual(one.reactions_breakdown, post.reactions_breakdown);
      const [ch] = archive.channels();
      assert.equal(ch.handle, '@indie_dev_notes');
      assert.equal(ch.postCount, expected.size);
      // scan, refresh and preview each read the subscriber count.
      assert.equal(archive.channelSnapshots('@indie_dev_notes').length, 3);
    } finally {
      archive.close();
    }
  } finally {
    await engine.close();
  }
});

test('an engine killed during background passes loses nothing it reported and never archives twice', async () => {
  const dir = tempDir('kill');
  const channels = ['techpulse_daily', 'crypto_radar', 'tehnoblog_ru', 'afisha_msk', 'market_brief'];
  const reported = new Set();
  let signedIn = false;
  let seed = 20261215;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
  for (let round = 0; round < 20; round++) {
    const engine = new Engine({ appDir: dir, env: { KORVANE_SIM_BATCH_MS: '3' } });
    if (!signedIn) {
      await engine.signIn();
      signedIn = true;
    }
    const username = channels[round % channels.length];
    const scanId = engine.send({ op: 'telethon', command: 'scan_channel', args: { api_id: '123456', api_hash: '0123456789abcdef0123456789abcdef', username, offset_id: 0 } });
    // Kill at a random moment: before the scan's reply, or a few batches into its pass.
    const wantBatches = Math.floor(random() * 8);
    if (wantBatches === 0) await new Promise((r) => setTimeout(r, random() * 40));
    else await engine.until(() => engine.notices('background').length >= wantBatches || engine.notices('background_complete').length > 0, 30000);
    engine.child.kill('SIGKILL');
    await engine.exited;
    // What the engine had sent before it died is what the page would have.
    const scan = engine.reply(scanId);
    if (scan && scan.ok) for (const p of scan.result.posts) reported.add(`@${username}/${p.id}`);
    for (const n of engine.notices('background')) for (const p of n.new_posts) reported.add(`${n.handle}/${p.id}`);

    const { integrity, dups, ids } = readArchive(dir);
    assert.equal(integrity, 'ok', `round ${round}`);
    assert.deepEqual(dups, [], `round ${round}`);
    const missing = [...reported].filter((k) => !ids.has(k));
    assert.deepEqual(missing.slice(0, 5), [], `round ${round}: ${missing.length} reported posts missing`);
  }
  // The database still serves a restarted engine.
  const engine = new Engine({ appDir: dir });
  try {
    assert.equal((await engine.command('auth_status')).status, 'authorized');
    assert.ok(reported.size > 1000, `the rounds reported ${reported.size} posts`);
  } finally {
    await engine.close();
  }
});
