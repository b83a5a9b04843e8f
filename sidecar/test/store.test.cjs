'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');
const { Store, DB_FILE } = require('../dist/lib/store.cjs');
const { API, Engine, tempDir } = require('../testkit/engine.cjs');

test('store contract: missing is null, set replaces, delete of a missing key succeeds', () => {
  const dir = tempDir('store');
  const store = new Store(dir);
  try {
    assert.equal(store.get('never'), null);
    const cases = [
      ['language', 'ru'],
      ['channels', [{ handle: '@a', name: 'A', subs: 1, tags: [] }]],
      ['scan:@kino_vecher', { posts: [{ rawId: 1, text: 'Ужин 🍝' }], stats: null, timestamp: 1 }],
      ['telegramAuth', { apiId: '1', apiHash: 'h', authorized: true }],
      ['number', 0],
      ['flag', false],
      ['nothing', null],
      ['', 'empty key'],
      ['Language', 'case matters'],
    ];
    for (const [k, v] of cases) store.set(k, v);
    for (const [k, v] of cases) assert.deepEqual(store.get(k), v, k);
    store.set('language', 'en');
    assert.equal(store.get('language'), 'en');
    store.delete('language');
    assert.equal(store.get('language'), null);
    store.delete('language');
    store.delete('was never there');
    // Engine records never show through the page's keys.
    store.setState('channels', { engine: true });
    assert.deepEqual(store.get('channels'), cases[1][1]);
  } finally {
    store.close();
  }
  const reopened = new Store(dir);
  assert.equal(reopened.get('Language'), 'case matters', 'values survive a restart');
  assert.deepEqual(reopened.getState('channels'), { engine: true });
  reopened.close();
});

test('the database and its folder are readable by the user alone', () => {
  const dir = path.join(tempDir('perm'), 'Korvane');
  const store = new Store(dir);
  store.set('k', 'v');
  const mode = (p) => fs.statSync(p).mode & 0o777;
  assert.equal(mode(dir), 0o700);
  assert.equal(mode(path.join(dir, DB_FILE)), 0o600);
  assert.equal(mode(path.join(dir, `${DB_FILE}-wal`)), 0o600);
  store.close();
  // A database left with looser rights by something else is tightened on open.
  fs.chmodSync(path.join(dir, DB_FILE), 0o644);
  new Store(dir).close();
  assert.equal(mode(path.join(dir, DB_FILE)), 0o600);
});

// Each write waits for the disk, so on a busy machine this takes a while; the
// watchdog turns a stuck engine into a failure instead of a hung run.
test('every acknowledged write survives the engine being killed mid-run', { timeout: 180_000 }, async () => {
  const appDir = tempDir('kill');
  const engine = new Engine({ appDir });
  const pad = 'x'.repeat(512);
  const total = 4000;
  let batch = '';
  for (let i = 1; i <= total; i++) {
    batch += JSON.stringify({ id: i, op: 'store_set', key: `w${i}`, value: { i, pad } }) + '\n';
    batch += JSON.stringify({ id: total + i, op: 'store_set', key: 'latest', value: i }) + '\n';
  }
  engine.writeRaw(batch);
  await engine.until(() => engine.lines.length >= 100, 120_000);
  engine.child.kill('SIGKILL');
  const { signal } = await engine.exited;
  assert.equal(signal, 'SIGKILL');
  const acked = engine.lines.filter((l) => l.ok).map((l) => l.id);
  assert.ok(acked.length < 2 * total, 'killed before it finished');
  const lastLatest = Math.max(...acked.filter((id) => id > total).map((id) => id - total));

  const db = new Database(path.join(appDir, DB_FILE), { readonly: true, fileMustExist: true });
  assert.equal(db.pragma('integrity_check', { simple: true }), 'ok');
  db.close();

  const again = new Engine({ appDir });
  try {
    const ids = acked.filter((n) => n <= total);
    again.writeRaw(ids.map((id) => JSON.stringify({ id, op: 'store_get', key: `w${id}` }) + '\n').join(''));
    await again.until(() => again.reply(ids.at(-1)), 60_000);
    for (const id of ids) assert.deepEqual(again.reply(id).result, { i: id, pad }, `w${id}`);
    again.nextId = 2 * total + 1;
    const latest = (await again.request({ op: 'store_get', key: 'latest' })).result;
    assert.ok(latest >= lastLatest, `latest ${latest} is at least the last acknowledged ${lastLatest}`);
  } finally {
    await again.close();
  }
});

test('without a usable data folder the engine still runs and store calls fail with the reason', async () => {
  const file = path.join(tempDir('nofolder'), 'not-a-folder');
  fs.writeFileSync(file, '');
  const engine = new Engine({ appDir: file });
  try {
    const r = await engine.request({ op: 'store_get', key: 'language' });
    assert.equal(r.ok, false);
    assert.match(r.error, /^store unavailable: /);
    // Without its store the engine cannot know whether anyone is signed in.
    await assert.rejects(engine.command('auth_status'), /^Error: store unavailable: /);
    assert.deepEqual(await engine.command('cancel_background_scan', {}, false), { status: 'cancelled', cancelled: 0 });
  } finally {
    await engine.close();
  }
});

test('values written by a version that kept kv WITHOUT ROWID are still there after the table is rebuilt', () => {
  const dir = tempDir('migrate');
  const big = { posts: Array.from({ length: 200 }, (_, i) => ({ i, text: 'Ужин 🍝 '.repeat(40) })) };
  const old = new Database(path.join(dir, DB_FILE));
  old.pragma('journal_mode = WAL');
  old.exec('CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL) WITHOUT ROWID');
  const put = old.prepare('INSERT INTO kv (key, value) VALUES (?, ?)');
  put.run('language', Buffer.from('"ru"'));
  put.run('scan:@big', Buffer.from(JSON.stringify(big)));
  old.close();

  const store = new Store(dir);
  try {
    assert.equal(store.get('language'), 'ru');
    assert.deepEqual(store.get('scan:@big'), big);
    store.set('language', 'en');
    assert.equal(store.get('language'), 'en');
    const sql = store.db.prepare("SELECT sql FROM sqlite_master WHERE name = 'kv'").pluck().get();
    assert.doesNotMatch(sql, /WITHOUT ROWID/i);
    assert.equal(store.db.pragma('integrity_check', { simple: true }), 'ok');
  } finally {
    store.close();
  }
  const reopened = new Store(dir);
  assert.equal(reopened.get('language'), 'en');
  assert.deepEqual(reopened.get('scan:@big'), big);
  reopened.close();
});

// Another process holding the database's write lock delays store calls only:
// the store has a thread of its own, and engine commands are answered meanwhile.
test('a store write waiting on a lock held elsewhere holds up no engine command', { timeout: 60_000 }, async () => {
  const appDir = tempDir('locked');
  const engine = new Engine({ appDir });
  const other = new Database(path.join(appDir, DB_FILE));
  try {
    await engine.request({ op: 'store_set', key: 'language', value: 'en' });
    other.exec('BEGIN IMMEDIATE');
    const setId = engine.send({ op: 'store_set', key: 'language', value: 'ru' });
    assert.deepEqual(await engine.command('auth_status'), { status: 'unauthorized' });
    assert.equal(engine.reply(setId), undefined, 'the write is still waiting for the lock');
    other.exec('COMMIT');
    await engine.until(() => engine.reply(setId), 20_000);
    assert.deepEqual(engine.reply(setId), { id: setId, ok: true, result: null });
    assert.equal((await engine.request({ op: 'store_get', key: 'language' })).result, 'ru');
  } finally {
    other.close();
    await engine.close();
  }
});

test('a database locked while the engine opens it becomes usable once the lock is gone', { timeout: 60_000 }, async () => {
  const appDir = tempDir('startlock');
  fs.chmodSync(appDir, 0o700);
  const other = new Database(path.join(appDir, DB_FILE));
  other.exec('CREATE TABLE held (x)');
  other.exec('BEGIN EXCLUSIVE');
  const engine = new Engine({ appDir });
  try {
    const first = await engine.request({ op: 'store_get', key: 'language' }, 30_000);
    assert.equal(first.ok, false);
    assert.match(first.error, /^store unavailable: database is locked/);
    other.exec('ROLLBACK');
    other.close();
    let r;
    const end = Date.now() + 30_000;
    do {
      await new Promise((res) => setTimeout(res, 100));
      r = await engine.request({ op: 'store_set', key: 'language', value: 'ru' }, 30_000);
    } while (!r.ok && Date.now() < end);
    assert.deepEqual(r, { id: r.id, ok: true, result: null });
    assert.equal((await engine.request({ op: 'store_get', key: 'language' })).result, 'ru');
  } finally {
    if (other.open) other.close();
    await engine.close();
  }
});

test('calls made together each get their own answer, in order, whatever the others do', async () => {
  const { StoreClient } = require('../dist/lib/storeClient.cjs');
  const store = new StoreClient(tempDir('batch'));
  try {
    const big = { text: 'é'.repeat(100_000) };
    const order = [];
    const track = (name, p) =>
      p.then(
        (v) => (order.push(name), v),
        (e) => (order.push(name), Promise.reject(e)),
      );
    // All made before any answer can come back.
    const calls = [
      track('set', store.set('a', 1)),
      track('big', store.setText('big', JSON.stringify(big))),
      track('get', store.get('a')),
      track('bad', store.call({ op: 'nonesuch', key: 'a' })),
      track('getBig', store.get('big')),
      track('delete', store.delete('a')),
      track('gone', store.get('a')),
    ];
    const results = await Promise.allSettled(calls);
    assert.deepEqual(order, ['set', 'big', 'get', 'bad', 'getBig', 'delete', 'gone']);
    assert.deepEqual(
      results.map((r) => r.status),
      ['fulfilled', 'fulfilled', 'fulfilled', 'rejected', 'fulfilled', 'fulfilled', 'fulfilled'],
    );
    assert.equal(results[2].value, 1);
    assert.equal(results[3].reason.message, 'unknown store call: nonesuch');
    // A large value read back arrives whole, moved rather than copied.
    assert.deepEqual(results[4].value, big);
    assert.equal(results[6].value, null);
  } finally {
    await store.close();
  }
});

// A signed-in user whose engine.db is held by another process while the
// engine starts: the session check fails with the store's text, never
// "unauthorized", and once the lock is gone the session is read again.
test('a session that cannot be read while engine.db is locked is unavailable, not signed out', { timeout: 90_000 }, async () => {
  const appDir = tempDir('session-lock');
  const first = new Engine({ appDir });
  await first.signIn();
  await first.close();

  const other = new Database(path.join(appDir, DB_FILE));
  // An exclusive lock that keeps even readers out of a WAL database.
  other.pragma('locking_mode = EXCLUSIVE');
  other.exec('BEGIN EXCLUSIVE');
  other.exec('CREATE TABLE IF NOT EXISTS held (x)');
  const engine = new Engine({ appDir });
  try {
    for (let i = 0; i < 2; i++) {
      const r = await engine.request({ op: 'telethon', command: 'auth_status', args: API }, 30_000);
      assert.equal(r.ok, false, 'no answer while the lock is held');
      assert.match(r.error, /^store unavailable: database is locked/);
    }
    const scan = await engine.request({ op: 'telethon', command: 'scan_channel', args: { ...API, username: 'techpulse_daily' } }, 30_000);
    assert.match(scan.error, /^store unavailable: /, 'a command that needs the session is not refused as signed out');
    other.exec('ROLLBACK');
    other.close();
    let status;
    const end = Date.now() + 40_000;
    do {
      await new Promise((res) => setTimeout(res, 200));
      status = await engine.request({ op: 'telethon', command: 'auth_status', args: API }, 40_000);
    } while (!status.ok && Date.now() < end);
    assert.equal(status.ok, true, status.error);
    assert.equal(status.result.status, 'authorized');
    assert.equal((await engine.command('scan_channel', { username: 'techpulse_daily' })).channel_title, 'TechPulse Daily');
  } finally {
    if (other.open) other.close();
    await engine.close();
  }
});
