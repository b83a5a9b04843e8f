// A signed-in user starts Korvane while another process holds a lock on the
// engine's database: the session cannot be read for a while, which must not
// sign them out. Once the lock is gone they are still signed in and see their
// channels.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { buildDir, harnessAvailable, startKorvane } from './lib/harness.mjs';
import { byTest, shown, signIn } from './lib/page.mjs';

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';
const LOCK_MS = 8000;

/** Holds an exclusive lock on `file` (readers shut out too) for `ms`; resolves once it is held. */
function holdLock(file, ms) {
  const sqlite = join(buildDir, 'sidecar-runtime/sidecar/node_modules/better-sqlite3');
  const script = `
    const db = new (require(${JSON.stringify(sqlite)}))(${JSON.stringify(file)});
    db.pragma('locking_mode = EXCLUSIVE');
    db.exec('BEGIN EXCLUSIVE');
    process.stdout.write('locked\\n');
    setTimeout(() => { db.exec('COMMIT'); db.close(); process.stdout.write('released\\n'); }, ${ms});`;
  const child = spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  const events = [];
  const seen = (what) =>
    new Promise((resolve, reject) => {
      const check = () => (events.includes(what) ? resolve(Date.now()) : null);
      child.stdout.on('data', (d) => {
        events.push(...String(d).trim().split('\n'));
        check();
      });
      child.on('exit', (code) => (events.includes(what) ? resolve(Date.now()) : reject(new Error(`locker exited ${code}`))));
      check();
    });
  return { locked: seen('locked'), released: seen('released'), child };
}

describe('a start while the database is locked', { skip, timeout: 180_000 }, () => {
  let app;
  after(async () => {
    await app?.stop({ removeHome: true });
  });

  it('keeps the sign-in and shows the channels once the lock is gone', async () => {
    app = await startKorvane({ name: 'locked-start' });
    await signIn(app.browser);
    const home = app.home;
    const db = join(app.appDir, 'engine.db');
    await app.stop();

    const lock = holdLock(db, LOCK_MS);
    await lock.locked;
    app = await startKorvane({ name: 'locked-start', home });
    const { browser } = app;
    // The window comes up while the lock is held; the session check fails until it is released.
    await lock.released;
    await shown(browser, byTest('sidebar'), 60_000);
    const stored = await browser.execute(async () => window.electronAPI.store.get('telegramAuth'));
    assert.ok(stored, 'the account record survived the lock');
    const status = await browser.executeAsync((done) =>
      window.__KORVANE_IPC__
        .invoke('telethon_execute', { command: 'auth_status', args: { api_id: '2040', api_hash: 'b18441a1ff607e10a989891a5462e627' } })
        .then((v) => done(v), (e) => done({ failure: e.message })),
    );
    assert.equal(status?.status, 'authorized', JSON.stringify(status));
  });
});
