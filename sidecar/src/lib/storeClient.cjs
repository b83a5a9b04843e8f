'use strict';
// The key-value store as the rest of the engine uses it: every call is
// answered on the store's own thread (storeWorker.cjs) and comes back as a
// promise, in the order the calls were made.

const path = require('node:path');
const { Worker } = require('node:worker_threads');

/** Stored bytes as they arrive from the store thread (a plain Uint8Array), as a Buffer. */
const asBuffer = (raw) => (raw === null ? null : Buffer.from(raw.buffer, raw.byteOffset, raw.byteLength));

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
    this.outbox = null;
    this.closed = null;
    this.worker = new Worker(path.join(__dirname, 'storeWorker.cjs'), { workerData: { dir } });
    this.worker.on('message', (m) => {
      if (m.openError !== undefined) {
        log(`store unavailable: ${m.openError}`);
        return;
      }
      for (const r of m) {
        const w = this.waiting.get(r.seq);
        if (!w) continue;
        this.waiting.delete(r.seq);
        if (!r.ok) {
          w.reject(new Error(r.error));
          continue;
        }
        let value;
        try {
          value = w.decode ? w.decode(r.result) : r.result;
        } catch (err) {
          w.reject(err);
          continue;
        }
        w.resolve(value);
      }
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

  /**
   * Calls made in one turn of the event loop go to the store thread as one
   * message, and it answers them in as few: a message each way per call made
   * up most of the time of many small reads in a row (the store benchmark's
   * 1,000 pipelined reads, target <= 50 ms).
   */
  call(op, args, decode = null) {
    if (this.dead) return Promise.reject(new Error(this.dead));
    const seq = ++this.seq;
    return new Promise((resolve, reject) => {
      this.waiting.set(seq, { resolve, reject, decode });
      if (!this.outbox) {
        this.outbox = [];
        queueMicrotask(() => {
          const batch = this.outbox;
          this.outbox = null;
          this.worker.postMessage(batch);
        });
      }
      this.outbox.push({ seq, op, args });
    });
  }

  /** The stored JSON text of `key` as UTF-8 bytes, or null when nothing is stored. */
  getRaw(key) {
    // Decoded as the answer arrives rather than in a further step: every call
    // settles in the turn its answer comes, in the order the calls were made,
    // and the replies the host writes on settling keep that order too.
    return this.call('getRaw', [key], asBuffer);
  }

  /** The stored value of `key`, parsed; null when nothing is stored. */
  get(key) {
    return this.call('getRaw', [key], (raw) => (raw === null ? null : JSON.parse(asBuffer(raw).toString('utf8'))));
  }

  /** Stores `value` (any JSON value) under `key`, durably, replacing what was there. */
  set(key, value) {
    return this.setText(key, JSON.stringify(value));
  }

  /** Stores the JSON text of one value under `key`. */
  setText(key, text) {
    return this.call('setText', [key, text]);
  }

  /** Stores the JSON text of one value, given as its UTF-8 bytes (already checked), under `key`. */
  setBytes(key, bytes) {
    return this.call('setBytes', [key, bytes]);
  }

  /** Removes `key`; removing a missing key is not an error. */
  delete(key) {
    return this.call('delete', [key]);
  }

  /** The engine's own records (a session and the like), apart from the page's keys. */
  getState(key) {
    return this.call('getState', [key]);
  }

  setState(key, value) {
    return this.call('setState', [key, value]);
  }

  /** Answers the calls already made, closes the database and ends the thread. */
  close() {
    if (!this.closed) this.closed = this.dead ? Promise.resolve() : this.call('close', []).catch(() => {});
    return this.closed;
  }
}

module.exports = { StoreClient };
