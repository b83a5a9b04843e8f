'use strict';
// Shared by the engine's tests and benchmarks; not used at run time.
// Runs the engine as the shell does: a child process spoken to in JSON lines.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const HOST = path.join(__dirname, '..', 'host.cjs');
const API = { api_id: '123456', api_hash: '0123456789abcdef0123456789abcdef' };
/** A fixed clock and seed, and no artificial delays. */
const FAST_ENV = {
  KORVANE_ENGINE_BACKEND: 'sim',
  KORVANE_SIM_SEED: 'test-seed',
  KORVANE_SIM_NOW: '2026-12-01T12:00:00Z',
  KORVANE_SIM_LATENCY_MS: '0',
  KORVANE_SIM_BATCH_MS: '0',
  KORVANE_SIM_QR_POLL_MS: '0',
  KORVANE_SIM_QR_POLLS: '3',
};

const made = [];
process.on('exit', () => {
  for (const dir of made) fs.rmSync(dir, { recursive: true, force: true });
});

/** A fresh folder under the system's temporary folder, removed when this process exits. */
function tempDir(label) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `korvane-engine-${label}-`));
  made.push(dir);
  return dir;
}

/** A running engine with helpers to send requests and collect output lines. */
class Engine {
  constructor({ appDir, env = {}, preload = [] } = {}) {
    this.appDir = appDir || tempDir('app');
    this.child = spawn(process.execPath, [...preload.flatMap((p) => ['-r', p]), HOST], {
      // The shell starts the engine in the folder that holds sidecar/.
      cwd: path.dirname(path.dirname(HOST)),
      env: { ...process.env, ...FAST_ENV, KORVANE_APP_DIR: this.appDir, ...env },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    // Writes still queued when a test kills the engine fail with EPIPE; that is expected.
    this.child.stdin.on('error', () => {});
    this.lines = [];
    this.stderr = '';
    this.waiters = [];
    this.nextId = 1;
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
    let buf = '';
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (d) => {
      buf += d;
      let nl;
      while ((nl = buf.indexOf('\n')) >= 0) {
        const line = buf.slice(0, nl);
        buf = buf.slice(nl + 1);
        this.lines.push(JSON.parse(line));
        this.wake();
      }
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (d) => {
      this.stderr += d;
    });
  }

  wake() {
    for (const w of [...this.waiters]) {
      if (w.test()) {
        this.waiters.splice(this.waiters.indexOf(w), 1);
        w.resolve();
      }
    }
  }

  /** Resolves once `test()` holds; fails after `ms`. */
  until(test, ms = 10000) {
    if (test()) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const w = { test, resolve };
      this.waiters.push(w);
      setTimeout(() => {
        const i = this.waiters.indexOf(w);
        if (i >= 0) {
          this.waiters.splice(i, 1);
          reject(new Error(`timed out; stderr: ${this.stderr}`));
        }
      }, ms).unref();
    });
  }

  writeRaw(text) {
    this.child.stdin.write(text);
  }

  /** Writes one request (an id is added unless given) and returns its id. */
  send(msg) {
    const id = msg.id ?? this.nextId++;
    this.writeRaw(JSON.stringify({ ...msg, id }) + '\n');
    return id;
  }

  reply(id) {
    return this.lines.find((l) => !('progress' in l) && l.id === id);
  }

  async request(msg, ms) {
    const id = this.send(msg);
    await this.until(() => this.reply(id), ms);
    return this.reply(id);
  }

  /** Sends an engine command with app credentials; resolves with its result or rejects with its error text. */
  async command(command, args = {}, withApi = true) {
    const r = await this.request({ op: 'telethon', command, args: withApi ? { ...API, ...args } : args });
    if (!r.ok) throw new Error(r.error);
    return r.result;
  }

  notices(type) {
    return this.lines.filter((l) => 'progress' in l && (!type || (l.progress && l.progress.type === type))).map((l) => l.progress);
  }

  async signIn(phone = '+15550001111') {
    await this.command('auth_start', { phone });
    return this.command('auth_code', { phone, code: '12345', password: null });
  }

  async close() {
    this.child.stdin.end();
    return this.exited;
  }
}

module.exports = { Engine, API, FAST_ENV, tempDir, HOST };

/** The sim backend in this process, with its own store and media folder. */
function makeSim(env = {}, dir = tempDir('sim')) {
  const { StoreClient } = require('../dist/lib/storeClient.cjs');
  const { SimBackend } = require('../dist/lib/sim/index.cjs');
  const store = new StoreClient(dir);
  const notices = [];
  const logs = [];
  const mediaDir = path.join(dir, 'media');
  const sim = new SimBackend({ env: { ...FAST_ENV, ...env }, store, mediaDir, log: (m) => logs.push(m) });
  const ctx = { notify: (p) => notices.push(p) };
  return {
    sim,
    store,
    dir,
    mediaDir,
    notices,
    logs,
    /** Runs a command with app credentials added. */
    run: (command, args = {}) => sim.execute(command, { ...API, ...args }, ctx),
    async signIn(phone = '+15550001111') {
      await sim.execute('auth_start', { ...API, phone }, ctx);
      return sim.execute('auth_code', { ...API, phone, code: '12345', password: null }, ctx);
    },
    close() {
      sim.shutdown();
      return store.close();
    },
  };
}

/** Waits until `test()` holds, polling; fails after `ms`. */
async function waitFor(test, ms = 10000) {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 5));
  }
}

module.exports.makeSim = makeSim;
module.exports.waitFor = waitFor;

/** Asserts that `promise` rejects with an error whose message matches `re`. */
async function failsWith(promise, re, label) {
  const assert = require('node:assert/strict');
  let err;
  try {
    await promise;
  } catch (e) {
    err = e;
  }
  assert.ok(err, `${label || re} should have failed`);
  assert.match(err.message, re, label);
}

module.exports.failsWith = failsWith;
