// The update commands and events on the real shell, against a stand-in update
// host on 127.0.0.1 (its own test authority, trusted through KORVANE_UPDATE_CA_FILE).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort, harnessAvailable, startKorvane } from './lib/harness.mjs';
import { startUpdateHost } from '../fixtures/update-host/host.mjs';

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';

// Listens to the update events, calls a command and resolves with its outcome,
// the events seen before its answer and all events up to one named in `until`.
const callAndCollect = (browser, command, until) =>
  browser.executeAsync(
    (cmd, last, done) => {
      const ipc = window.__KORVANE_IPC__;
      const events = [];
      const names = ['updater:checking', 'updater:none', 'updater:error', 'updater:available'];
      Promise.all(names.map((name) => ipc.listen(name, (payload) => {
        events.push({ name, payload });
        if (last.includes(name)) setTimeout(() => done({ ...outcome, events }), 200);
      }))).then(() => {
        ipc.invoke(cmd, {}).then(
          (value) => Object.assign(outcome, { ok: true, value, before: events.map((e) => e.name) }),
          (e) => Object.assign(outcome, { ok: false, message: String(e && e.message) }),
        );
      });
      const outcome = {};
      setTimeout(() => done({ ...outcome, events, timedOut: true }), 30000);
    },
    command,
    until,
  );

describe('updates', { skip, timeout: 180_000 }, () => {
  let host;
  let app;
  let root;
  before(async () => {
    root = mkdtempSync(join(tmpdir(), 'korvane-e2e-update-host-'));
    writeFileSync(
      join(root, 'latest.json'),
      JSON.stringify({
        version: '1.5.2',
        pub_date: '2026-12-01T10:00:00Z',
        platforms: { 'linux-x86_64': { url: 'https://127.0.0.1:1/never.tar.gz', signature: 'unused' } },
      }),
    );
    host = await startUpdateHost(root);
    app = await startKorvane({
      name: 'updates',
      env: { KORVANE_UPDATE_ENDPOINT: host.url('latest.json'), KORVANE_UPDATE_CA_FILE: host.ca },
    });
  });
  after(async () => {
    await app?.stop({ removeHome: true });
    await host?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  it('updater_current_version gives "1.5.2"', async () => {
    const version = await app.browser.executeAsync((done) =>
      window.__KORVANE_IPC__.invoke('updater_current_version', {}).then(done, (e) => done(`failed: ${e.message}`)),
    );
    assert.equal(version, '1.5.2');
  });

  it('updater_check answers null at once; checking, then none reach the page', async () => {
    const result = await callAndCollect(app.browser, 'updater_check', ['updater:none', 'updater:error']);
    assert.equal(result.ok, true, JSON.stringify(result));
    assert.equal(result.value, null);
    assert.ok(!result.before.includes('updater:none'), `answered without waiting for the check: ${result.before}`);
    assert.deepEqual(result.events, [
      { name: 'updater:checking', payload: {} },
      { name: 'updater:none', payload: {} },
    ]);
    assert.match(app.log, /\[updater\] check start \(current 1\.5\.2, manual true\)\n/);
    assert.match(app.log, /\[updater\] up to date\n/);
    await app.screenshot('updates-up-to-date');
  });

  it('an unreachable update host: checking, then error with the network text', async () => {
    await app.stop();
    app.env = { KORVANE_UPDATE_ENDPOINT: `https://127.0.0.1:${await freePort()}/latest.json` };
    await app.start();
    const result = await callAndCollect(app.browser, 'updater_check', ['updater:none', 'updater:error']);
    assert.equal(result.value, null);
    assert.deepEqual(result.events.map((e) => e.name), ['updater:checking', 'updater:error']);
    assert.match(result.events[1].payload.message, /^error sending request for url \(https:\/\/127\.0\.0\.1:\d+\/latest\.json\): /);
  });
});
