'use strict';
// The whole engine (router, services, archive, real store thread, sim
// backend) inside the test process, for tests that also talk to its HTTP
// side. Not used at run time.

const net = require('node:net');
const path = require('node:path');
const { createEngine } = require('../dist/lib/engine.cjs');
const { StoreClient } = require('../dist/lib/storeClient.cjs');
const { Archive } = require('../dist/lib/archive.cjs');
const { API, FAST_ENV, tempDir } = require('./engine.cjs');

/**
 * An engine built as host.cjs builds it; `run(command, args, withApi)`
 * executes a command. `extra` joins the handlers' shared dependencies.
 */
function engineInProcess({ env = {}, appDir = tempDir('svc'), extra = {} } = {}) {
  const store = new StoreClient(appDir);
  const archive = new Archive(appDir);
  const notices = [];
  const logs = [];
  const deps = {
    env: { ...FAST_ENV, ...env },
    store,
    appDir,
    mediaDir: path.join(appDir, 'media'),
    log: (m) => logs.push(m),
    notify: (p) => notices.push(p),
    archive,
    ...extra,
  };
  const engine = createEngine(deps);
  const ctx = { notify: (p) => notices.push(p), log: (m) => logs.push(m) };
  return {
    appDir,
    store,
    archive,
    engine,
    notices,
    logs,
    run: (command, args = {}, withApi = false) => engine.execute(command, withApi ? { ...API, ...args } : args, ctx),
    async signIn(phone = '+15550001111') {
      await engine.execute('auth_start', { ...API, phone }, ctx);
      return engine.execute('auth_code', { ...API, phone, code: '12345', password: null }, ctx);
    },
    async close() {
      engine.shutdown();
      archive.close();
      await store.close();
    },
  };
}

/** A TCP port that was free a moment ago on 127.0.0.1. */
function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

module.exports = { engineInProcess, freePort };
