'use strict';
// The request/reply side of the engine: one JSON request per line in, exactly
// one reply line per request out, progress lines at any time. Store
// operations go to the store's own thread as their line arrives, so they are
// answered in the order they were sent and never wait behind a long engine
// command, and a locked database never holds up engine commands.

const { isUtf8 } = require('node:buffer');

const STORE_OPS = new Set(['store_get', 'store_set', 'store_delete']);
const CLOSE = Buffer.from('}');

/** Text of a thrown value as the page will see it. */
function errorText(err) {
  if (err instanceof Error) return err.message || err.name || 'error';
  if (typeof err === 'string') return err;
  try {
    return JSON.stringify(err) ?? String(err);
  } catch {
    return String(err);
  }
}

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

class Host {
  /**
   * @param {object} o
   * @param {import('./storeClient.cjs').StoreClient} o.store the key-value store
   * @param {{has(c: string): boolean, execute(c: string, args: any, ctx: object): Promise<any>}} o.backend
   * @param {(line: string | Buffer) => void} o.write writes one output line (without its line feed)
   * @param {(msg: string) => void} o.log diagnostics to standard error
   */
  constructor({ store, backend, write, log }) {
    this.store = store;
    this.backend = backend;
    this.write = write;
    this.log = log;
    this.inFlight = new Set();
  }

  /** Sends a progress notice to the shell. */
  notify(progress) {
    this.write(JSON.stringify({ progress: progress === undefined ? null : progress }));
  }

  /** Handles one input line, given as text or as its UTF-8 bytes. */
  handleLine(line) {
    let badBytes = false;
    if (typeof line !== 'string') {
      // Decoding would turn bytes that are not UTF-8 into replacement
      // characters, and a value would be stored other than it was sent.
      badBytes = !isUtf8(line);
      line = line.toString('utf8');
    }
    const text = line.trim();
    if (!text) return;
    let msg;
    try {
      msg = JSON.parse(text);
    } catch {
      this.log(`skipped a line that is not JSON (${text.length} characters)`);
      return;
    }
    if (!isPlainObject(msg)) {
      this.log('skipped a line that is not a JSON object');
      return;
    }
    const { id } = msg;
    if (!Number.isSafeInteger(id) || id < 0) {
      this.log(`skipped a request without a usable id (op ${JSON.stringify(msg.op) ?? 'missing'})`);
      return;
    }
    if (badBytes) {
      this.log(`refused request ${id}: not valid UTF-8`);
      return this.fail(id, 'request is not valid UTF-8');
    }
    if (STORE_OPS.has(msg.op)) {
      this.handleStore(id, msg);
    } else if (msg.op === 'telethon') {
      this.handleCommand(id, msg);
    } else {
      const error = `unknown op: ${typeof msg.op === 'string' ? msg.op : JSON.stringify(msg.op) ?? 'missing'}`;
      this.log(error);
      this.fail(id, error);
    }
  }

  handleStore(id, msg) {
    const { op, key } = msg;
    if (typeof key !== 'string') return this.fail(id, `${op}: key must be a string`);
    if (op === 'store_set' && !('value' in msg)) return this.fail(id, 'store_set: value is required');
    let call;
    if (op === 'store_get') call = this.store.getRaw(key);
    else if (op === 'store_set') call = this.store.setText(key, JSON.stringify(msg.value));
    else call = this.store.delete(key);
    this.track(
      call.then(
        (stored) => {
          // A stored value is JSON text written by us: its bytes go into the reply as they are.
          if (op === 'store_get' && stored !== null) this.write(Buffer.concat([Buffer.from(`{"id":${id},"ok":true,"result":`), stored, CLOSE]));
          else this.succeed(id, null);
        },
        (err) => {
          this.log(`${op} failed: ${errorText(err)}`);
          this.fail(id, errorText(err));
        },
      ),
    );
  }

  handleCommand(id, msg) {
    const { command } = msg;
    if (typeof command !== 'string' || !command) return this.fail(id, 'telethon: command must be a non-empty text');
    if (!this.backend.has(command)) {
      this.log(`unknown command: ${command}`);
      return this.fail(id, `unknown command: ${command}`);
    }
    const args = isPlainObject(msg.args) ? msg.args : {};
    const ctx = { notify: (p) => this.notify(p), log: this.log };
    this.track(
      Promise.resolve()
        .then(() => this.backend.execute(command, args, ctx))
        .then(
          (result) => this.succeed(id, result),
          (err) => this.fail(id, errorText(err)),
        )
        .catch((err) => this.log(`reply to ${command} failed: ${errorText(err)}`)),
    );
  }

  track(work) {
    const run = work.finally(() => this.inFlight.delete(run));
    this.inFlight.add(run);
  }

  succeed(id, result) {
    this.write(JSON.stringify({ id, ok: true, result: result === undefined ? null : result }));
  }

  fail(id, error) {
    this.write(JSON.stringify({ id, ok: false, error }));
  }

  /** Resolves when every request received so far has been answered. */
  async whenIdle() {
    while (this.inFlight.size) await Promise.allSettled([...this.inFlight]);
  }
}

module.exports = { Host, errorText };
