// The engine killed under the real shell: the page hears `engine:state`
// (restarting, then running again), a store write made as the engine goes
// down is answered truthfully (refused, never reported as saved when it was
// not), and the restarted engine serves the store again.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { descendants, harnessAvailable, startKorvane } from './lib/harness.mjs';

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';

/** The engine process: the shell's node child running host.cjs. */
function enginePid(app) {
  for (const pid of descendants(app.driver.pid)) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (cmdline.includes('host.cjs')) return pid;
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

describe('engine watch', { skip, timeout: 120_000 }, () => {
  let app;
  after(async () => {
    await app?.stop({ removeHome: true });
  });

  it('restarts a killed engine and tells the page', async () => {
    app = await startKorvane({ name: 'engine-watch' });
    const { browser } = app;
    await browser.executeAsync((done) => {
      const ipc = window.__KORVANE_IPC__;
      window.__engineStates = [];
      ipc
        .listen('engine:state', (p) => {
          window.__engineStates.push(p);
          // Written the moment the page hears the engine is down.
          if (p.state === 'restarting') {
            window.__writeWhileDown = ipc
              .invoke('store_set', { key: 'probe', value: 2 })
              .then((value) => ({ value }), (e) => ({ failure: e.message }));
          }
        })
        .then(() => done());
    });
    const store = (cmd, args) =>
      browser.executeAsync(
        (c, a, done) => window.__KORVANE_IPC__.invoke(c, a).then((value) => done({ value }), (e) => done({ failure: e.message })),
        cmd,
        args,
      );
    assert.deepEqual(await store('store_set', { key: 'probe', value: 1 }), { value: null });

    const first = enginePid(app);
    assert.ok(first, 'no engine process found');
    process.kill(first, 'SIGKILL');
    await browser.waitUntil(async () => (await browser.execute(() => window.__engineStates.length)) >= 1, {
      timeout: 10000,
      timeoutMsg: 'the page heard nothing of the engine',
    });
    // Made as the page heard of it: refused while the engine is down, or, when
    // the event reached the page after the restart, done by the new engine.
    // Either way the answer says what happened to the value.
    const write = await browser.executeAsync((done) => window.__writeWhileDown.then(done));

    await browser.waitUntil(async () => (await browser.execute(() => window.__engineStates.length)) >= 2, {
      timeout: 20000,
      timeoutMsg: 'the engine was not reported running again',
    });
    const states = await browser.execute(() => window.__engineStates);
    assert.deepEqual(states, [
      { state: 'restarting', attempt: 1, max: 3, error: 'the engine was ended by signal SIGKILL' },
      { state: 'running', attempt: 1, max: 3, error: null },
    ]);
    assert.notEqual(enginePid(app), first);
    // The store is served again and holds what the answers said.
    assert.deepEqual(await store('store_get', { key: 'probe' }), { value: write.failure ? 1 : 2 });
  });
});
