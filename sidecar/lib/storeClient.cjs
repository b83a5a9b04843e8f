'use strict';
// The key-value store as the rest of the engine uses it: every call is
// answered on the store's own thread (storeWorker.cjs) and comes back as a
// promise, in the order the calls were made.

const path = require('node:path');
const { Worker } = require('node:worker_threads');

class StoreClient {
  /**
   * Starts the store thread for the database in `dir`. Never throws: when the
   * database cannot be opened, calls fail with "store unavailable: <reason>"
   * until a later call manages to open it.
   * @param {string} dir the application data directory
   * @param {{log?: (msg: string) => void}} [o]
   */
  constructor(dir, { log = () => {} } = {}) {
    this.seq = 0;
    this.waiting = new Map();
    this.closed = null;
    this.worker = new Worker(path.join(__dirname, 'storeWorker.cjs'), { workerData: { dir } });
    this.worker.on('message', (m) => {
      if (m.openError !== undefined) {
        log(`store unavailable: ${m.openError}`);
        return;
      }
      const w = this.waiting.get(m.seq);
      if (!w) return;
      this.waiting.delete(m.seq);
      if (m.ok) w.resolve(m.result);
      else w.reject(new Error(m.error));
    });
    const failAll = (text) => {
      for (const w of this.waiting.values()) w.reject(new Error(text));
      this.waiting.clear();
    };
    this.worker.on('error', (err) => {
      log(`store thread failed: ${err && err.stack ? err.stack : err}`);
      this.dead = `store unavailable: ${err && err.message}`;
      failAll(this.dead);
    });
    this.worker.on('exit', () => {
      this.dead = this.dead || 'store unavailable: closed';
      failAll(this.dead);
    });
  }

  call(op, ...args) {
    if (this.dead) return Promise.reject(new Error(this.dead));
    const seq = ++this.seq;
    return new Promise((resolve, reject) => {
      this.waiting.set(seq, { resolve, reject });
      this.worker.postMessage({ seq, op, args });
    });
  }

  /** The stored JSON text of `key` as UTF-8 bytes, or null when nothing is stored. */
  async getRaw(key) {
    const raw = await this.call('getRaw', key);
    return raw === null ? null : Buffer.from(raw.buffer, raw.byteOffset, raw.byteLength);
  }

  /** The stored value of `key`, parsed; null when nothing is stored. */
  async get(key) {
    const raw = await this.getRaw(key);
    return raw === null ? null : JSON.parse(raw.toString('utf8'));
  }

  /** Stores `value` (any JSON value) under `key`, durably, replacing what was there. */
  set(key, value) {
    return this.setText(key, JSON.stringify(value));
  }

  /** Stores the JSON text of one value under `key`. */
  setText(key, text) {
    return this.call('setText', key, text);
  }

  /** Removes `key`; removing a missing key is not an error. */
  delete(key) {
    return this.call('delete', key);
  }

  /** The engine's own records (a session and the like), apart from the page's keys. */
  getState(key) {
    return this.call('getState', key);
  }

  setState(key, value) {
    return this.call('setState', key, value);
  }

  /** Answers the calls already made, closes the database and ends the thread. */
  close() {
    if (!this.closed) this.closed = this.dead ? Promise.resolve() : this.call('close').catch(() => {});
    return this.closed;
  }
}

module.exports = { StoreClient };
