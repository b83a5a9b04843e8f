'use strict';
// Sign-in against the stub through the library: what each state Telegram can
// reach looks like to the login screen, that nothing is resent on its own, and
// how a sign-in carries over a restart, an old engine's record and a new sign-in.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');
const { tempDir, failsWith } = require('../testkit/engine.cjs');
const { PHONE, PHONE_2FA, world, tgEngine, stubState, editStub, calls, sessionRecord, signIn } = require('../testkit/telegram-world.cjs');

test('a wrong code, a wrong password and an unknown username each reach Telegram exactly once', async () => {
  const dir = tempDir('tg-once');
  const engine = tgEngine(dir, world());
  try {
    await engine.command('auth_start', { phone: `+${PHONE_2FA}` });
    await failsWith(engine.command('auth_code', { code: '11111' }), /^PHONE_CODE_INVALID: /);
    assert.equal(calls(dir, 'auth.signIn'), 1);
    assert.equal((await engine.command('auth_code', { code: '24680' })).status, 'password_required');
    await failsWith(engine.command('auth_password', { password: 'wrong' }), /^PASSWORD_HASH_INVALID: /);
    assert.equal(calls(dir, 'auth.checkPassword'), 1);
    await engine.command('auth_password', { password: 'correct horse battery' });
    await failsWith(engine.command('preview_channel', { username: 'nobody_has_this' }), /^USERNAME_NOT_OCCUPIED: /);
    assert.equal(calls(dir, 'contacts.resolveUsername'), 1);
  } finally {
    await engine.close();
  }
});

// Each row: the stub's answers, then what auth_start gives the page.
const START_STATES = [
  ['code by SMS', { sendCode: { type: 'auth.sentCodeTypeSms' } }, { status: 'code_sent', via_app: false, type: 'sms' }],
  ['code by call', { sendCode: { type: 'auth.sentCodeTypeCall' } }, { status: 'code_sent', via_app: false, type: 'call' }],
  ['flash call', { sendCode: { type: 'auth.sentCodeTypeFlashCall' } }, { status: 'code_sent', type: 'flash_call' }],
  ['missed call', { sendCode: { type: 'auth.sentCodeTypeMissedCall' } }, { status: 'code_sent', type: 'missed_call' }],
  ['code by email', { sendCode: { type: 'auth.sentCodeTypeEmailCode' } }, { status: 'code_sent', type: 'email' }],
  ['code on Fragment', { sendCode: { type: 'auth.sentCodeTypeFragmentSms' } }, { status: 'code_sent', type: 'fragment' }],
  ['login email to set up first', { sendCode: { type: 'auth.sentCodeTypeSetUpEmailRequired' } }, /^EMAIL_SETUP_REQUIRED: .*QR code.*then try again here$/],
  ['banned number', { errors: [{ method: 'auth.sendCode', error: 'PHONE_NUMBER_BANNED' }] }, /^PHONE_NUMBER_BANNED: Telegram has banned this phone number/],
  ['number of another data centre', { accounts: { [PHONE]: { id: 101, first: 'Ann', last: 'Lee', dc: 3 } } }, { status: 'code_sent', type: 'app' }],
];

test('every answer to sending the code is a status or a text the login screen shows', async () => {
  const dir = tempDir('tg-start');
  const engine = tgEngine(dir, world());
  try {
    for (const [label, over, expected] of START_STATES) {
      fs.writeFileSync(path.join(dir, 'tg-stub.json'), JSON.stringify(world(over)));
      const run = engine.command('auth_start', { phone: `+${PHONE}` });
      if (expected instanceof RegExp) {
        await failsWith(run, expected, label);
      } else {
        const got = await run;
        for (const [k, v] of Object.entries(expected)) assert.equal(got[k], v, `${label}: ${k}`);
      }
    }
    // After the move to data centre 3 the code is checked there.
    assert.equal((await engine.command('auth_code', { code: '24680' })).status, 'authorized');
    assert.deepEqual(stubState(dir).dcCalls['auth.signIn'], [3]);
    // A flood wait is held by the library: asking again within it sends nothing.
    await engine.command('sign_out');
    editStub(dir, (s) => {
      s.errors = [{ method: 'auth.sendCode', error: 'FLOOD_WAIT_42', code: 420 }];
    });
    await failsWith(engine.command('auth_start', { phone: `+${PHONE}` }), /^FLOOD_WAIT_42: A wait of 42 seconds is required/);
    const sent = calls(dir, 'auth.sendCode');
    await failsWith(engine.command('auth_start', { phone: `+${PHONE}` }), /^FLOOD_WAIT_4[12]: /);
    assert.equal(calls(dir, 'auth.sendCode'), sent);
  } finally {
    await engine.close();
  }
});

test('answers to the code: expired and restart end the step, a ban or revocation later signs out with its reason', async () => {
  const dir = tempDir('tg-code-states');
  const engine = tgEngine(dir, world());
  try {
    for (const [error, re] of [
      ['PHONE_CODE_EXPIRED', /^PHONE_CODE_EXPIRED: The confirmation code has expired; ask for a new one/],
      ['AUTH_RESTART', /^AUTH_RESTART: Telegram asks to start the sign-in again/],
    ]) {
      await engine.command('auth_start', { phone: `+${PHONE}` });
      editStub(dir, (s) => {
        s.errors = [{ method: 'auth.signIn', error, code: error === 'AUTH_RESTART' ? 500 : 400 }];
      });
      await failsWith(engine.command('auth_code', { code: '24680' }), re, error);
      const before = calls(dir, 'auth.signIn');
      // The step is over: the engine says so without asking Telegram again.
      await failsWith(engine.command('auth_code', { code: '24680' }), /^PHONE_CODE_EXPIRED: /, error);
      assert.equal(calls(dir, 'auth.signIn'), before, `${error} was not resent`);
    }
    for (const [error, text] of [
      ['USER_DEACTIVATED_BAN', 'USER_DEACTIVATED_BAN: Telegram has banned this account; Korvane signed it out'],
      ['SESSION_REVOKED', 'SESSION_REVOKED: This session was ended from another Telegram app; sign in again'],
    ]) {
      await signIn(engine);
      editStub(dir, (s) => {
        s.errors = [{ method: 'channels.getFullChannel', error, code: 401 }];
      });
      await failsWith(engine.command('preview_channel', { username: 'rocket_news' }), new RegExp(`^${text}`), error);
      const status = await engine.command('auth_status');
      assert.deepEqual([status.status, status.reason], ['unauthorized', error]);
      assert.match(status.text, new RegExp(`^${text}`));
      assert.equal(sessionRecord(dir), null, `${error}: the session is wiped here`);
      assert.equal(fs.existsSync(path.join(dir, 'telegram.session')), false);
    }
  } finally {
    await engine.close();
  }
});

test('a new sign-in logs the old session out at Telegram first', async () => {
  const dir = tempDir('tg-again');
  const engine = tgEngine(dir, world());
  try {
    await signIn(engine);
    const [oldKey] = Object.keys(stubState(dir).keys);
    await engine.command('auth_qr_start');
    assert.equal(calls(dir, 'auth.logOut'), 1);
    assert.equal(stubState(dir).keys[oldKey], undefined);
    assert.equal((await engine.command('auth_qr_poll')).status, 'authorized');
    const keys = Object.keys(stubState(dir).keys);
    assert.equal(keys.length, 1);
    assert.notEqual(keys[0], oldKey, 'the new sign-in has its own key');
  } finally {
    await engine.close();
  }
});

test('a QR code stays on screen until its token expires; the scan is heard, not polled for', async () => {
  const dir = tempDir('tg-qr-wait');
  // The phone scans after 3 s; the page polls every time a poll returns (polls wait up to 1 s).
  const engine = tgEngine(dir, world({ qr: { phone: PHONE, dc: 0, scanAfterMs: 3000 } }), { KORVANE_TG_QR_POLL_MS: '1000' });
  try {
    const first = await engine.command('auth_qr_start');
    const seen = [first];
    while (seen[seen.length - 1].status === 'qr_pending') seen.push(await engine.command('auth_qr_poll'));
    assert.ok(seen.length >= 3, `polled ${seen.length} times`);
    assert.deepEqual(new Set(seen.slice(0, -1).map((r) => r.url)).size, 1, 'one code on screen');
    assert.equal(seen[seen.length - 1].status, 'authorized');
    assert.equal(stubState(dir).qrTokens, 1, 'one login token exported');
  } finally {
    await engine.close();
  }
});

test('a sign-in of the earlier engine (session text in engine.db) stays signed in and moves into the storage', async () => {
  const dir = tempDir('tg-upgrade');
  const fixture = JSON.parse(fs.readFileSync(path.join(__dirname, 'fixtures', 'telegram-session-0.16.json'), 'utf8'));
  // The stub knows the fixture's auth key (256 bytes of 0x11) as a session of the first account.
  const setup = tgEngine(dir, world({ keys: { [Buffer.alloc(16, 0x11).toString('hex')]: PHONE } }));
  assert.equal((await setup.command('auth_status')).status, 'unauthorized');
  await setup.close();
  const db = new Database(path.join(dir, 'engine.db'));
  db.prepare("INSERT INTO engine_state (key, value) VALUES ('telegram.session', ?)").run(JSON.stringify(fixture.record));
  db.close();
  const engine = tgEngine(dir);
  try {
    const status = await engine.command('auth_status');
    assert.deepEqual([status.status, status.user.phone], ['authorized', `+${PHONE}`]);
    assert.equal((await engine.command('preview_channel', { username: 'rocket_news' })).subs, 12345);
    assert.equal(sessionRecord(dir).session, undefined, 'the text left engine.db');
    assert.equal(calls(dir, 'auth.signIn'), 0);
  } finally {
    await engine.close();
  }
});

test('a move to another data centre during sign-in is saved at once: a killed engine restarts signed in there', async () => {
  const dir = tempDir('tg-dc');
  let engine = tgEngine(dir, world({ qr: { phone: PHONE, dc: 4, scanAfterMs: 200 } }));
  await engine.command('auth_qr_start');
  assert.equal((await engine.command('auth_qr_poll')).status, 'authorized');
  engine.child.kill('SIGKILL');
  await engine.exited;
  engine = tgEngine(dir);
  try {
    assert.equal((await engine.command('preview_channel', { username: 'rocket_news' })).subs, 12345);
    assert.deepEqual(stubState(dir).dcCalls['contacts.resolveUsername'], [4]);
  } finally {
    await engine.close();
  }
});
