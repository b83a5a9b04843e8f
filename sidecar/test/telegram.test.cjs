'use strict';
// The telegram backend through the engine's own pipes, on the library's
// client with the project's stub beneath its request logic (testkit/telegram-stub.cjs).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');
const { API, tempDir, failsWith } = require('../testkit/engine.cjs');
const { PHONE, PHONE_2FA, PASSWORD, world, tgEngine, stubState, editStub, calls, sessionRecord, signIn } = require('../testkit/telegram-world.cjs');
const { Archive } = require('../dist/lib/archive.cjs');

test('sign-in by code: a wrong code, the session kept over a restart and bound to its API ID, sign_out wiping it', async () => {
  const dir = tempDir('tg-code');
  let engine = tgEngine(dir, world());
  try {
    assert.equal((await engine.command('auth_status')).status, 'unauthorized');
    const sent = await engine.command('auth_start', { phone: `+${PHONE}` });
    assert.deepEqual([sent.status, sent.via_app, sent.type], ['code_sent', true, 'app']);
    assert.deepEqual([(await engine.command('auth_resend')).via_app], [false]);
    await failsWith(engine.command('auth_code', { phone: `+${PHONE}`, code: '11111', password: null }), /^PHONE_CODE_INVALID: /);
    const done = await engine.command('auth_code', { phone: `+${PHONE}`, code: '24680', password: null });
    assert.equal(done.status, 'authorized');
    assert.equal(done.user.phone, `+${PHONE}`);
  } finally {
    await engine.close();
  }
  const rec = sessionRecord(dir);
  assert.equal(rec.api_id, Number(API.api_id));
  assert.equal(rec.session, undefined, 'the auth key lives in the library storage, not in the record');
  const storage = path.join(dir, 'telegram.session');
  for (const file of [storage, `${storage}-wal`].filter((f) => fs.existsSync(f))) assert.equal(fs.statSync(file).mode & 0o777, 0o600, file);
  const [signedKey] = Object.keys(stubState(dir).keys);

  engine = tgEngine(dir);
  try {
    const status = await engine.command('auth_status');
    assert.equal(status.status, 'authorized');
    assert.equal(status.user.phone, `+${PHONE}`);
    // The restarted engine talks with the same auth key.
    assert.equal((await engine.command('preview_channel', { username: 'rocket_news' })).subs, 12345);
    assert.deepEqual(Object.keys(stubState(dir).keys), [signedKey]);
    // Another API ID does not get this session.
    assert.equal((await engine.command('auth_status', { api_id: '999' })).status, 'unauthorized');
    await failsWith(engine.command('scan_channel', { api_id: '999', username: 'rocket_news' }), /^AUTH_KEY_UNREGISTERED: /);
    assert.equal((await engine.command('sign_out')).status, 'signed_out');
    assert.equal(sessionRecord(dir), null);
    assert.equal(fs.existsSync(storage), false, 'the storage file is gone');
    assert.deepEqual(stubState(dir).keys, {}, 'the session was logged out at Telegram too');
    assert.equal((await engine.command('auth_status')).status, 'unauthorized');
    await failsWith(engine.command('scan_channel', { username: 'rocket_news' }), /^AUTH_KEY_UNREGISTERED: /);
    // Nothing secret reaches the log.
    for (const secret of ['24680', API.api_hash, signedKey]) assert.ok(!engine.stderr.includes(secret), `log holds ${secret}`);
  } finally {
    await engine.close();
  }
});

test('sign-in by code and cloud password goes through the password proof', async () => {
  const dir = tempDir('tg-2fa');
  const engine = tgEngine(dir, world());
  try {
    assert.deepEqual(await signIn(engine, PHONE_2FA), { status: 'password_required', hint: 'horse' });
    await failsWith(engine.command('auth_password', { password: 'wrong horse' }), /^PASSWORD_HASH_INVALID: /);
    const done = await engine.command('auth_password', { password: PASSWORD });
    assert.equal(done.status, 'authorized');
    assert.equal(done.user.phone, `+${PHONE_2FA}`);
    assert.ok(!engine.stderr.includes(PASSWORD));
  } finally {
    await engine.close();
  }
});

test('QR sign-in hears the scan, follows the move to another data centre, and a cancel afterwards keeps the result', async () => {
  for (const phone of [PHONE, PHONE_2FA]) {
    const dir = tempDir('tg-qr');
    const engine = tgEngine(dir, world({ qr: { phone, dc: 4, scanAfterMs: 300 } }));
    try {
      const first = await engine.command('auth_qr_start');
      assert.equal(first.status, 'qr_pending');
      assert.match(first.url, /^tg:\/\/login\?token=[\w-]+$/);
      assert.ok(first.expires_in > 20);
      const next = await engine.command('auth_qr_poll');
      assert.equal(await engine.command('auth_qr_cancel'), null);
      assert.equal(stubState(dir).qrTokens, 1, 'one login token for the code on screen');
      if (phone === PHONE) {
        assert.equal(next.status, 'authorized');
        assert.equal(next.user.phone, `+${PHONE}`);
        assert.equal(stubState(dir).signedInOnDc, 4);
        assert.equal((await engine.command('auth_status')).status, 'authorized');
      } else {
        assert.deepEqual(next, { status: 'password_required', hint: 'horse' });
        assert.equal((await engine.command('auth_password', { password: PASSWORD })).status, 'authorized');
      }
      // Later requests go to the account's data centre.
      await engine.command('preview_channel', { username: 'rocket_news' });
      assert.deepEqual(stubState(dir).dcCalls['channels.getFullChannel'], [4]);
    } finally {
      await engine.close();
    }
  }
});

test('channel failures and flood waits reach the page as Telegram names them; a session ended elsewhere signs out', async () => {
  const dir = tempDir('tg-fail');
  const engine = tgEngine(dir, world({ flood: [{ method: 'auth.sendCode', after: 1, seconds: 42 }] }));
  try {
    await signIn(engine);
    const cases = [
      ['closed_club', /^CHANNEL_PRIVATE: /],
      ['nobody_has_this', /^USERNAME_NOT_OCCUPIED: /],
      ['x!', /^USERNAME_INVALID: /],
    ];
    for (const [username, re] of cases) {
      await failsWith(engine.command('scan_channel', { username, offset_id: 0 }), re, username);
      await failsWith(engine.command('preview_channel', { username }), re, username);
    }
    // The session is ended elsewhere: commands say so, and the status follows.
    editStub(dir, (s) => {
      s.keys = {};
    });
    await failsWith(engine.command('refresh_channel', { username: 'rocket_news', since_id: 5 }), /^AUTH_KEY_UNREGISTERED: /);
    assert.equal((await engine.command('auth_status')).status, 'unauthorized');
    assert.equal(sessionRecord(dir), null);
    // A foreground flood wait fails at once, with the seconds in the name, and is not retried.
    const started = Date.now();
    await failsWith(engine.command('auth_start', { phone: `+${PHONE}` }), /^FLOOD_WAIT_42: /);
    assert.ok(Date.now() - started < 5000);
    assert.equal(calls(dir, 'auth.sendCode'), 2, 'the flood wait was not retried');
  } finally {
    await engine.close();
  }
});

test('a background pass sleeps through a short FLOOD_WAIT and resumes; a longer wait ends it with the seconds', async () => {
  const dir = tempDir('tg-pass');
  // The scan's own second page is the first request below the newest posts.
  const engine = tgEngine(dir, world({ flood: [{ method: 'messages.getHistory', background: true, after: 3, seconds: 2 }] }));
  try {
    await signIn(engine);
    const scan = await engine.command('scan_channel', { username: 'rocket_news', offset_id: 0 });
    assert.equal(scan.posts.length, 200);
    assert.equal(scan.posts[0].id, 120, 'the pinned post comes first');
    assert.equal(scan.subscribers_count, 12345);
    await engine.until(() => engine.notices('background_complete').length === 1, 60000);
    const notices = engine.notices('background');
    const waits = notices.filter((n) => n.wait_seconds !== undefined);
    assert.deepEqual(
      waits.map((n) => [n.wait_seconds, n.new_posts.length]),
      [[2, 0]],
    );
    const after = notices.slice(notices.indexOf(waits[0]) + 1);
    assert.ok(after.length > 0 && after.every((n) => n.wait_seconds === undefined), 'the pass went on after the wait');
    const ids = [...scan.posts, ...notices.flatMap((n) => n.new_posts)].map((p) => p.id);
    assert.equal(ids.length, 450);
    assert.equal(new Set(ids).size, 450);
    assert.equal(engine.notices('background_complete')[0].total_so_far, 250);

    // Thumbnails of photo posts are in the media folder under the channel.
    const photo = scan.posts.find((p) => p.has_media);
    assert.equal(photo.media_kind, 'photo');
    assert.equal(photo.media_path, `tg/rocket_news/${photo.id}.jpg`);
    assert.ok(fs.statSync(path.join(dir, 'media', photo.media_path)).size > 0);

    const archive = new Archive(dir);
    try {
      assert.equal(archive.posts('@rocket_news').length, 450);
      assert.deepEqual(
        archive.post('@rocket_news', 300).reactions_breakdown.map((r) => r.emoji),
        ['🔥', '👍'],
      );
    } finally {
      archive.close();
    }

    editStub(dir, (s) => {
      // Past the next scan's own two pages.
      s.flood = [{ method: 'messages.getHistory', background: true, after: s.calls['messages.getHistory'] + 2, seconds: 120 }];
    });
    await engine.command('scan_channel', { username: 'rocket_news', offset_id: 0 });
    await engine.until(() => engine.notices('background_error').length === 1, 60000);
    const [stop] = engine.notices('background_error');
    assert.match(stop.error, /^FLOOD_WAIT_120: /);
    assert.equal(stop.wait_seconds, 120);
  } finally {
    await engine.close();
  }
});

test('view curves: Telegram statistics where allowed, else the archived snapshots once there are two', async () => {
  const dir = tempDir('tg-curve');
  const engine = tgEngine(dir, world());
  try {
    await signIn(engine);
    const admin = await engine.command('get_message_stats', { username: 'admin_room', msg_id: 7 });
    assert.deepEqual([admin.available, admin.points, admin.source], [true, [10, 40, 70, 90], 'telegram']);
    assert.ok(stubState(dir).dcCalls['stats.getMessageStats'].every((dc) => dc === 4), 'asked on the statistics data centre');

    const scan = await engine.command('scan_channel', { username: 'rocket_news', offset_id: 0 });
    assert.deepEqual([scan.can_view_stats, scan.admin_stats, scan.stats_dc], [true, false, null]);
    const id = scan.posts[3].id;
    const none = await engine.command('get_message_stats', { username: 'rocket_news', msg_id: id });
    assert.deepEqual([none.available, none.reason], [false, 'CHAT_ADMIN_REQUIRED'], 'one reading is no curve');
    // Each refresh reads the post again; its views have grown.
    await engine.command('refresh_channel', { username: 'rocket_news', ids: [id] });
    await engine.command('refresh_channel', { username: 'rocket_news', ids: [id] });
    const curve = await engine.command('get_message_stats', { username: 'rocket_news', msg_id: id });
    assert.equal(curve.source, 'snapshots');
    assert.equal(curve.points.length, 3);
    assert.ok(curve.points[0] < curve.points[1] && curve.points[1] < curve.points[2], String(curve.points));
  } finally {
    await engine.close();
  }
});

test('a damaged or foreign session record reads as signed out, and signing in again works', async () => {
  for (const bad of ['{"api_id":123456,"session":"not a session"}', 'not json at all', '{"api_id":"x"}']) {
    const dir = tempDir('tg-bad');
    const setup = tgEngine(dir, world());
    await signIn(setup);
    await setup.close();
    const db = new Database(path.join(dir, 'engine.db'));
    db.prepare("UPDATE engine_state SET value = ? WHERE key = 'telegram.session'").run(bad);
    db.close();
    // A record with a session text is an earlier engine's: its storage did not exist yet.
    if (bad.includes('"session"')) fs.rmSync(path.join(dir, 'telegram.session'));
    const engine = tgEngine(dir);
    try {
      assert.equal((await engine.command('auth_status')).status, 'unauthorized', bad);
      assert.equal((await signIn(engine)).status, 'authorized', bad);
      assert.equal((await engine.request({ op: 'store_get', key: 'nothing' })).ok, true);
    } finally {
      await engine.close();
    }
  }
});

test('twenty engines killed mid-refresh keep the sign-in, the storage and every known channel', async () => {
  const dir = tempDir('tg-kill');
  let engine = tgEngine(dir, world());
  await signIn(engine);
  await engine.command('preview_channel', { username: 'rocket_news' });
  await engine.close();
  for (let i = 0; i < 20; i++) {
    engine = tgEngine(dir);
    const before = calls(dir, 'channels.getMessages') + calls(dir, 'messages.getHistory') + calls(dir, 'channels.getFullChannel');
    // Its answer never comes: the engine is killed.
    engine.command('refresh_channel', { username: 'rocket_news', since_id: 400 - i, ids: [i + 1] }).catch(() => null);
    // Killed once the refresh reached Telegram (every second round), or at once.
    for (let t = 0; i % 2 === 0 && t < 600; t++) {
      if (calls(dir, 'channels.getMessages') + calls(dir, 'messages.getHistory') + calls(dir, 'channels.getFullChannel') > before) break;
      await new Promise((r) => setTimeout(r, 25));
    }
    engine.child.kill('SIGKILL');
    await engine.exited;
  }
  engine = tgEngine(dir);
  try {
    assert.equal((await engine.command('auth_status')).status, 'authorized');
    const res = await engine.command('refresh_channel', { username: 'rocket_news', since_id: 440 });
    assert.equal(res.delta_posts.length, 10);
    assert.equal(calls(dir, 'contacts.resolveUsername'), 1, 'never resolved again');
    assert.equal(Object.keys(stubState(dir).keys).length, 1, 'one auth key throughout');
  } finally {
    await engine.close();
  }
});
