'use strict';
// The telegram backend through the engine's own pipes, on @mtcute/test's stub
// transport with a small fake Telegram (testkit/telegram-stub.cjs).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');
const { Engine, API, tempDir, failsWith } = require('../testkit/engine.cjs');
const { Archive } = require('../dist/lib/archive.cjs');

const STUB = path.join(__dirname, '..', 'testkit', 'telegram-stub.cjs');
const PHONE = '15550001111';
const PHONE_2FA = '15550002227';
const PASSWORD = 'correct horse battery';

function world(over = {}) {
  return {
    code: '24680',
    accounts: {
      [PHONE]: { id: 101, first: 'Ann', last: 'Lee' },
      [PHONE_2FA]: { id: 102, first: 'Bo', last: 'Kim', password: PASSWORD, hint: 'horse' },
    },
    channels: {
      rocket_news: { id: 5001, title: 'Rocket News', about: 'Rockets', subs: 12345, posts: 450, pinned: 120 },
      admin_room: { id: 5002, title: 'Admin Room', about: 'Ours', subs: 77, posts: 30, stats: true },
      closed_club: { id: 5003, title: 'Closed', about: '', subs: 5, posts: 3, private: true },
    },
    authorized: null,
    qr: { scanAfter: 2, phone: PHONE, dc: 4 },
    flood: [],
    ...over,
  };
}

/** An engine on the telegram backend whose Telegram is the stub world in `dir`. */
function tgEngine(dir, state) {
  if (state) fs.writeFileSync(path.join(dir, 'tg-stub.json'), JSON.stringify(state));
  const engine = new Engine({ appDir: dir, env: { KORVANE_ENGINE_BACKEND: 'telegram', KORVANE_TG_QR_POLL_MS: '0' }, preload: [STUB] });
  // Loading the client and the password proof's key stretching take seconds
  // on a busy machine: commands get a minute.
  engine.command = async (command, args = {}) => {
    const r = await engine.request({ op: 'telethon', command, args: { ...API, ...args } }, 60000);
    if (!r.ok) throw new Error(r.error);
    return r.result;
  };
  return engine;
}

const stubState = (dir) => JSON.parse(fs.readFileSync(path.join(dir, 'tg-stub.json'), 'utf8'));
const editStub = (dir, change) => {
  const s = stubState(dir);
  change(s);
  fs.writeFileSync(path.join(dir, 'tg-stub.json'), JSON.stringify(s));
};

function sessionRecord(dir) {
  const db = new Database(path.join(dir, 'engine.db'), { readonly: true });
  try {
    const v = db.prepare("SELECT value FROM engine_state WHERE key = 'telegram.session'").pluck().get();
    return v === undefined ? null : JSON.parse(v);
  } finally {
    db.close();
  }
}

async function signIn(engine, phone = PHONE, code = '24680') {
  await engine.command('auth_start', { phone: `+${phone}` });
  return engine.command('auth_code', { phone: `+${phone}`, code, password: null });
}

test('sign-in by code: a wrong code, the session kept over a restart and bound to its API ID, sign_out wiping it', async () => {
  const dir = tempDir('tg-code');
  let engine = tgEngine(dir, world());
  try {
    assert.equal((await engine.command('auth_status')).status, 'unauthorized');
    const sent = await engine.command('auth_start', { phone: `+${PHONE}` });
    assert.equal(sent.status, 'code_sent');
    assert.equal(sent.via_app, true);
    assert.equal((await engine.command('auth_resend')).via_app, false);
    await failsWith(engine.command('auth_code', { phone: `+${PHONE}`, code: '11111', password: null }), /^PHONE_CODE_INVALID: /);
    const done = await engine.command('auth_code', { phone: `+${PHONE}`, code: '24680', password: null });
    assert.equal(done.status, 'authorized');
    assert.equal(done.user.phone, `+${PHONE}`);
  } finally {
    await engine.close();
  }
  const rec = sessionRecord(dir);
  assert.equal(rec.api_id, Number(API.api_id));
  assert.equal(typeof rec.session, 'string');

  engine = tgEngine(dir);
  try {
    const status = await engine.command('auth_status');
    assert.equal(status.status, 'authorized');
    assert.equal(status.user.phone, `+${PHONE}`);
    // Another API ID does not get this session.
    assert.equal((await engine.command('auth_status', { api_id: '999' })).status, 'unauthorized');
    await failsWith(engine.command('scan_channel', { api_id: '999', username: 'rocket_news' }), /^AUTH_KEY_UNREGISTERED: /);
    assert.equal((await engine.command('sign_out')).status, 'signed_out');
    assert.equal(sessionRecord(dir), null);
    assert.equal(stubState(dir).authorized, null, 'the session was logged out at Telegram too');
    assert.equal((await engine.command('auth_status')).status, 'unauthorized');
    await failsWith(engine.command('scan_channel', { username: 'rocket_news' }), /^AUTH_KEY_UNREGISTERED: /);
    // Nothing secret reaches the log.
    for (const secret of ['24680', API.api_hash, rec.session.slice(0, 24)]) assert.ok(!engine.stderr.includes(secret), `log holds ${secret}`);
  } finally {
    await engine.close();
  }
});

test('sign-in by code and cloud password goes through the password proof', async () => {
  const dir = tempDir('tg-2fa');
  const engine = tgEngine(dir, world());
  try {
    const step = await signIn(engine, PHONE_2FA);
    assert.deepEqual(step, { status: 'password_required', hint: 'horse' });
    await failsWith(engine.command('auth_password', { password: 'wrong horse' }), /^PASSWORD_HASH_INVALID: /);
    const done = await engine.command('auth_password', { password: PASSWORD });
    assert.equal(done.status, 'authorized');
    assert.equal(done.user.phone, `+${PHONE_2FA}`);
    assert.ok(!engine.stderr.includes(PASSWORD));
  } finally {
    await engine.close();
  }
});

test('QR sign-in follows the move to another data centre; cancel afterwards leaves the sign-in or password step', async () => {
  for (const phone of [PHONE, PHONE_2FA]) {
    const dir = tempDir('tg-qr');
    const engine = tgEngine(dir, world({ qr: { scanAfter: 2, phone, dc: 4 } }));
    try {
      const first = await engine.command('auth_qr_start');
      assert.equal(first.status, 'qr_pending');
      assert.match(first.url, /^tg:\/\/login\?token=[\w-]+$/);
      const second = await engine.command('auth_qr_poll');
      assert.equal(second.status, 'qr_pending');
      assert.notEqual(second.url, first.url, 'each poll may hand out a new link');
      const third = await engine.command('auth_qr_poll');
      assert.equal(await engine.command('auth_qr_cancel'), null);
      if (phone === PHONE) {
        assert.equal(third.status, 'authorized');
        assert.equal(third.user.phone, `+${PHONE}`);
        assert.equal(stubState(dir).signedInOnDc, 4);
        assert.equal((await engine.command('auth_status')).status, 'authorized');
      } else {
        assert.equal(third.status, 'password_required');
        assert.equal((await engine.command('auth_password', { password: PASSWORD })).status, 'authorized');
      }
    } finally {
      await engine.close();
    }
  }
});

test('channel failures and flood waits reach the page as Telegram names them', async () => {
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
    // A foreground flood wait fails at once, with the seconds in the name.
    const started = Date.now();
    await failsWith(engine.command('auth_start', { phone: `+${PHONE}` }), /^FLOOD_WAIT_42: /);
    assert.ok(Date.now() - started < 5000);
    // The session is revoked elsewhere: commands say so, and the status follows.
    editStub(dir, (s) => {
      s.revoked = true;
    });
    await failsWith(engine.command('refresh_channel', { username: 'rocket_news', since_id: 5 }), /^AUTH_KEY_UNREGISTERED: /);
    assert.equal((await engine.command('auth_status')).status, 'unauthorized');
  } finally {
    await engine.close();
  }
});

test('a background pass sleeps through FLOOD_WAIT_30 and resumes; a longer wait ends it with the seconds', async () => {
  const dir = tempDir('tg-pass');
  // The scan's own second page is the first request below the newest posts.
  const engine = tgEngine(dir, world({ flood: [{ method: 'messages.getHistory (older)', background: true, after: 2, seconds: 30 }] }));
  try {
    await signIn(engine);
    const scan = await engine.command('scan_channel', { username: 'rocket_news', offset_id: 0 });
    assert.equal(scan.posts.length, 200);
    assert.equal(scan.posts[0].id, 120, 'the pinned post comes first');
    assert.equal(scan.subscribers_count, 12345);
    await engine.until(() => engine.notices('background_complete').length === 1, 60000);
    const notices = engine.notices('background');
    const waits = notices.filter((n) => n.wait_seconds !== undefined);
    assert.deepEqual(waits.map((n) => [n.wait_seconds, n.new_posts.length]), [[30, 0]]);
    const after = notices.slice(notices.indexOf(waits[0]) + 1);
    assert.ok(after.length > 0 && after.every((n) => n.wait_seconds === undefined), 'the pass went on after the wait');
    const ids = [...scan.posts, ...notices.flatMap((n) => n.new_posts)].map((p) => p.id);
    assert.equal(ids.length, 450);
    assert.equal(new Set(ids).size, 450);
    const complete = engine.notices('background_complete')[0];
    assert.equal(complete.total_so_far, 250);

    // Thumbnails of photo posts are in the media folder under the channel.
    const photo = scan.posts.find((p) => p.has_media);
    assert.equal(photo.media_kind, 'photo');
    assert.equal(photo.media_path, `tg/rocket_news/${photo.id}.jpg`);
    assert.ok(fs.statSync(path.join(dir, 'media', photo.media_path)).size > 0);

    const archive = new Archive(dir);
    try {
      const kept = archive.posts('@rocket_news');
      assert.equal(kept.length, 450);
      assert.deepEqual(archive.post('@rocket_news', 300).reactions_breakdown.map((r) => r.emoji), ['🔥', '👍']);
    } finally {
      archive.close();
    }

    editStub(dir, (s) => {
      // Past the next scan's own second page.
      s.flood = [{ method: 'messages.getHistory (older)', background: true, after: s.calls['messages.getHistory (older)'] + 1, seconds: 120 }];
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

    const scan = await engine.command('scan_channel', { username: 'rocket_news', offset_id: 0 });
    assert.deepEqual([scan.can_view_stats, scan.admin_stats, scan.stats_dc], [true, false, null]);
    const id = scan.posts[3].id;
    const none = await engine.command('get_message_stats', { username: 'rocket_news', msg_id: id });
    assert.equal(none.available, false, 'one reading is no curve');
    // Each refresh reads the post again; its views have grown.
    await engine.command('refresh_channel', { username: 'rocket_news', ids: [id] });
    await engine.command('refresh_channel', { username: 'rocket_news', ids: [id] });
    const curve = await engine.command('get_message_stats', { username: 'rocket_news', msg_id: id });
    assert.equal(curve.available, true);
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
    const setup = tgEngine(dir, world({ authorized: PHONE }));
    await setup.command('auth_status');
    await setup.close();
    const db = new Database(path.join(dir, 'engine.db'));
    db.prepare("INSERT INTO engine_state (key, value) VALUES ('telegram.session', ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value").run(bad);
    db.close();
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
