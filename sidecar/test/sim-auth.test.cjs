'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makeSim, Engine, API, failsWith } = require('../testkit/engine.cjs');

test('app credentials are checked first, and the error names the bad one', async () => {
  const s = makeSim();
  try {
    const cases = [
      [{ api_id: 'abc', api_hash: API.api_hash }, /^API_ID_INVALID: api_id must be a number made of digits$/],
      [{ api_id: '', api_hash: API.api_hash }, /api_id/],
      [{ api_id: '0', api_hash: API.api_hash }, /api_id/],
      [{ api_id: '123', api_hash: 'abc' }, /^API_ID_INVALID: api_hash must be 32 hexadecimal characters$/],
      [{ api_id: '123', api_hash: `${API.api_hash.slice(0, 31)}g` }, /api_hash/],
      [{}, /api_id must .*; api_hash must/],
    ];
    for (const [creds, error] of cases) {
      await failsWith(s.sim.execute('auth_start', { ...creds, phone: '+15550001111' }, { notify() {} }), error, JSON.stringify(creds));
    }
    // Numbers and upper-case hex are what people paste, and are fine.
    const ok = await s.sim.execute('auth_start', { api_id: 123456, api_hash: API.api_hash.toUpperCase(), phone: '+15550001111' }, { notify() {} });
    assert.equal(ok.status, 'code_sent');
    // Cancelling a background pass carries no credentials.
    assert.equal((await s.sim.execute('cancel_background_scan', {}, { notify() {} })).status, 'cancelled');
  } finally {
    s.close();
  }
});

test('phone sign-in: code, cloud password for numbers ending in 7, Telegram error texts', async () => {
  const s = makeSim();
  try {
    await failsWith(s.run('auth_code', { phone: '+15550001111', code: '12345' }), /^PHONE_CODE_EXPIRED/);
    await failsWith(s.run('auth_start', { phone: '12' }), /^PHONE_NUMBER_INVALID/);
    await failsWith(s.run('auth_start', { phone: '+1 555 123 4000' }), /FLOOD_WAIT_42/);

    assert.deepEqual(await s.run('auth_start', { phone: '+1 555 000 1113' }), { status: 'code_sent', via_app: false, type: 'sms', timeout: 60 });
    assert.equal((await s.run('auth_start', { phone: '+1 555 000 1111' })).via_app, true);
    assert.equal((await s.run('auth_resend')).via_app, false);
    await failsWith(s.run('auth_code', { phone: '+1 555 000 1111', code: '54321', password: null }), /^PHONE_CODE_INVALID/);
    const plain = await s.run('auth_code', { phone: '+1 555 000 1111', code: '12345', password: null });
    assert.equal(plain.status, 'authorized');
    assert.equal(plain.user.phone, '+15550001111');
    assert.deepEqual(await s.run('auth_status'), plain);

    await s.run('auth_start', { phone: '+7 912 345 67 87' });
    assert.equal((await s.run('auth_code', { phone: '+7 912 345 67 87', code: '12345', password: null })).status, 'password_required');
    await failsWith(s.run('auth_password', { password: 'wrong' }), /^PASSWORD_HASH_INVALID/);
    await failsWith(s.run('auth_password', { password: '' }), /^PASSWORD_HASH_INVALID/);
    const twoStep = await s.run('auth_password', { password: 'korvane2fa' });
    assert.deepEqual([twoStep.status, twoStep.user.phone], ['authorized', '+79123456787']);
    await failsWith(s.run('auth_password', { password: 'korvane2fa' }), /^AUTH_RESTART/, 'no password step is pending any more');

    assert.deepEqual(await s.run('sign_out'), { status: 'signed_out' });
    assert.deepEqual(await s.run('auth_status'), { status: 'unauthorized' });
    await failsWith(s.run('preview_channel', { username: 'techpulse_daily' }), /^AUTH_KEY_UNREGISTERED/);
  } finally {
    s.close();
  }
});

test('QR sign-in: fresh link on every pending poll, then authorized; cancel leaves a finished sign-in intact', async () => {
  const s = makeSim({ KORVANE_SIM_QR_POLLS: '3' });
  try {
    const start = await s.run('auth_qr_start');
    assert.equal(start.status, 'qr_pending');
    const urls = [start.url, (await s.run('auth_qr_poll')).url, (await s.run('auth_qr_poll')).url];
    for (const u of urls) assert.match(u, /^tg:\/\/login\?token=[A-Za-z0-9_-]{32}$/);
    assert.equal(new Set(urls).size, 3);
    const done = await s.run('auth_qr_poll');
    assert.deepEqual([done.status, done.user.phone], ['authorized', '+14155550123']);
    assert.equal(await s.run('auth_qr_cancel'), null);
    assert.equal((await s.run('auth_status')).status, 'authorized');
  } finally {
    s.close();
  }
});

test('QR sign-in of a two-step account asks for the password, and cancel keeps that step', async () => {
  const s = makeSim({ KORVANE_SIM_QR_POLLS: '1', KORVANE_SIM_QR_PHONE: '+44 7700 900 127' });
  try {
    await s.run('auth_qr_start');
    assert.equal((await s.run('auth_qr_poll')).status, 'password_required');
    await s.run('auth_qr_cancel');
    const r = await s.run('auth_password', { password: 'korvane2fa' });
    assert.deepEqual([r.status, r.user.phone], ['authorized', '+447700900127']);
  } finally {
    s.close();
  }
});

test('cancelling a pending QR login expires its token, also for a poll already waiting', async () => {
  const s = makeSim({ KORVANE_SIM_QR_POLL_MS: '200' });
  try {
    await s.run('auth_qr_start');
    const waiting = s.run('auth_qr_poll');
    await s.run('auth_qr_cancel');
    await failsWith(waiting, /^AUTH_TOKEN_EXPIRED/);
    await failsWith(s.run('auth_qr_poll'), /^AUTH_TOKEN_EXPIRED/);
    assert.equal((await s.run('auth_status')).status, 'unauthorized');
  } finally {
    s.close();
  }
});

test('the session survives a restart, keeps no secrets, and sign_out ends it for good', async () => {
  const first = new Engine();
  await first.command('auth_start', { phone: '+7 912 345 67 87' });
  await first.command('auth_code', { phone: '+7 912 345 67 87', code: '12345', password: null });
  await first.command('auth_password', { password: 'korvane2fa' });
  await first.close();
  assert.doesNotMatch(first.stderr, /korvane2fa|12345|0123456789abcdef/);
  const dbBytes = fs.readFileSync(path.join(first.appDir, 'engine.db')).toString('latin1');
  assert.doesNotMatch(dbBytes, /korvane2fa|0123456789abcdef0123456789abcdef/);

  const second = new Engine({ appDir: first.appDir });
  const status = await second.command('auth_status');
  assert.deepEqual([status.status, status.user.phone], ['authorized', '+79123456787']);
  await second.command('sign_out');
  await second.close();

  const third = new Engine({ appDir: first.appDir });
  assert.deepEqual(await third.command('auth_status'), { status: 'unauthorized' });
  await third.close();
});
