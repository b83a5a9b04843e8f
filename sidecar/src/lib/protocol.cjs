'use strict';
// The request/reply side of the engine: one JSON request per line in, exactly
// one reply line per request out, progress lines at any time. Store
// operations go to the store's own thread as their line arrives, so they are
// answered in the order they were sent and never wait behind a long engine
// command, and a locked database never holds up engine commands.

const { isUtf8 } = require('node:buffer');
const { isJsonText } = require('./jsontext.cjs');

const STORE_OPS = new Set(['store_get', 'store_set', 'store_delete']);
const CLOSE = Buffer.from('}');
// A store_set line as the shell writes it: compact, members in name order,
// `value` last.
const ID_HEAD = Buffer.from('{"id":');
const KEY_HEAD = Buffer.from(',"key":"');
const VALUE_HEAD = Buffer.from(',"op":"store_set","value":');
const SHORTEST_SET = ID_HEAD.length + 1 + KEY_HEAD.length + 1 + VALUE_HEAD.length + 2;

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

/** True when `buf` holds the bytes of `head` at `at`. */
function hasAt(buf, head, at) {
  return at + head.length <= buf.length && buf.compare(head, 0, head.length, at, at + head.length) === 0;
}

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

class Host {
  /**
   * @param {object} o
   * @param {import('./storeClient.cjs').StoreClient} o.store the key-value store
   * @param {{has(c: string): boolean, execute(c: string, args: any, ctx: object): Promise<any>}} o.backend
   * @param {(line: string | Buffer | Buffer[]) => void} o.write writes one output line, given whole or in parts (without its line feed)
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
      if (this.trySetBytes(line)) return;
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

  /**
   * Stores the value of a store_set line in the shell's own form as the very
   * bytes that came in, once they are proven to be one JSON value in valid
   * UTF-8: never decoded to text, parsed into objects and encoded again. The
   * store benchmark's set median (target <= 5 ms for a 300 KB post cache)
   * needs this; the general path alone takes about three times as long.
   * Returns false for any other line (another layout, padding, bad JSON or
   * UTF-8), which then goes the general way, where it is refused or logged.
   */
  trySetBytes(buf) {
    const n = buf.length;
    if (n < SHORTEST_SET || buf[n - 1] !== 0x7d || !hasAt(buf, ID_HEAD, 0)) return false;
    let i = ID_HEAD.length;
    const idStart = i;
    while (i < n && buf[i] >= 0x30 && buf[i] <= 0x39) i++;
    const idLen = i - idStart;
    if (idLen === 0 || idLen > 15 || (idLen > 1 && buf[idStart] === 0x30)) return false;
    if (!hasAt(buf, KEY_HEAD, i)) return false;
    i += KEY_HEAD.length;
    const keyStart = i - 1;
    while (i < n && buf[i] !== 0x22) i += buf[i] === 0x5c ? 2 : 1;
    if (i >= n) return false;
    const keyEnd = i + 1;
    if (!hasAt(buf, VALUE_HEAD, keyEnd)) return false;
    const valueStart = keyEnd + VALUE_HEAD.length;
    if (!isUtf8(buf) || !isJsonText(buf, valueStart, n - 1)) return false;
    let key;
    try {
      key = JSON.parse(buf.toString('utf8', keyStart, keyEnd));
    } catch {
      return false;
    }
    const id = Number(buf.toString('latin1', idStart, idStart + idLen));
    if (!Number.isSafeInteger(id)) return false;
    this.settle(id, 'store_set', this.store.setBytes(key, buf.subarray(valueStart, n - 1)));
    return true;
  }

  handleStore(id, msg) {
    const { op, key } = msg;
    if (typeof key !== 'string') return this.fail(id, `${op}: key must be a string`);
    if (op === 'store_set' && !('value' in msg)) return this.fail(id, 'store_set: value is required');
    let call;
    if (op === 'store_get') call = this.store.getRaw(key);
    else if (op === 'store_set') call = this.store.setText(key, JSON.stringify(msg.value));
    else call = this.store.delete(key);
    this.settle(id, op, call);
  }

  /** Answers store request `id` once `call` is done. */
  settle(id, op, call) {
    this.track(
      call.then(
        (stored) => {
          // A stored value is JSON text written by us: its bytes go into the reply as they are.
          if (op === 'store_get' && stored !== null) this.write([Buffer.from(`{"id":${id},"ok":true,"result":`), stored, CLOSE]);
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
