'use strict';
// The request/reply side of the engine: one JSON request per line in, exactly
// one reply line per request out, progress lines at any time. Store operations
// are answered synchronously as their line arrives, so they are answered in
// the order they were sent and never wait behind a long engine command.

const { isUtf8 } = require('node:buffer');
const { isJsonText } = require('./jsontext.cjs');

const STORE_OPS = new Set(['store_get', 'store_set', 'store_delete']);
const CLOSE = Buffer.from('}');
// A store_set line as the shell writes it: compact, members in key order,
// `value` last. Its value text can be stored as it stands.
const ID_HEAD = Buffer.from('{"id":');
const KEY_HEAD = Buffer.from(',"key":"');
const VALUE_HEAD = Buffer.from(',"op":"store_set","value":');
const SET_HEAD = Buffer.concat([ID_HEAD, Buffer.from('0'), KEY_HEAD, Buffer.from('"'), VALUE_HEAD]);
const CANONICAL_SET = /^\{"id":(0|[1-9]\d{0,14}),"key":("(?:[^"\\]|\\.)*"),"op":"store_set","value":/;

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
   * @param {import('./store.cjs').Store | null} o.store null when the database could not be opened
   * @param {string} [o.storeError] why the store is missing
   * @param {{has(c: string): boolean, execute(c: string, args: any, ctx: object): Promise<any>}} o.backend
   * @param {(line: string | Buffer) => void} o.write writes one output line (without its line feed)
   * @param {(msg: string) => void} o.log diagnostics to standard error
   */
  constructor({ store, storeError, backend, write, log }) {
    this.store = store;
    this.storeError = storeError || 'store is not available';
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
    if (typeof line !== 'string') {
      if (this.store && this.trySetBytes(line)) return;
      line = line.toString('utf8');
    }
    // trim() copies the whole text, which shows on 300 KB lines; most lines
    // carry no padding at all.
    const text = /\s/.test(line.charAt(0)) || /\s/.test(line.charAt(line.length - 1)) ? line.trim() : line;
    if (!text) return;
    if (this.store && this.trySetAsWritten(text)) return;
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
   * Stores the value of a canonical store_set line without decoding and
   * re-encoding it: a 300 KB post cache would otherwise be turned into objects
   * and back into text just to be written. Returns false when the line is not
   * in that form, and the general path handles it.
   */
  trySetAsWritten(text) {
    const m = CANONICAL_SET.exec(text);
    if (!m || text.charCodeAt(text.length - 1) !== 0x7d) return false;
    const raw = text.slice(m[0].length, -1);
    let key;
    try {
      key = JSON.parse(m[2]);
      // Parsing proves the rest is exactly one JSON value (a further member
      // would leave a comma at the top level) and the line a JSON object.
      JSON.parse(raw);
    } catch {
      return false;
    }
    const id = Number(m[1]);
    if (!Number.isSafeInteger(id)) return false;
    try {
      this.store.setRaw(key, Buffer.from(raw));
      this.succeed(id, null);
    } catch (err) {
      this.log(`store_set failed: ${errorText(err)}`);
      this.fail(id, errorText(err));
    }
    return true;
  }

  /**
   * trySetAsWritten for a line still in bytes: the value is proven to be one
   * JSON value in valid UTF-8 and stored as the very bytes that came in,
   * never decoded to text. Anything else (another layout, bad JSON, bad
   * UTF-8, padding) returns false and goes the general way, which also does
   * the logging.
   */
  trySetBytes(buf) {
    const n = buf.length;
    if (n < SET_HEAD.length || buf[n - 1] !== 0x7d || !buf.subarray(0, ID_HEAD.length).equals(ID_HEAD)) return false;
    let i = ID_HEAD.length;
    const idStart = i;
    while (i < n && buf[i] >= 0x30 && buf[i] <= 0x39) i++;
    const idLen = i - idStart;
    if (idLen === 0 || idLen > 15 || (idLen > 1 && buf[idStart] === 0x30)) return false;
    if (!buf.subarray(i, i + KEY_HEAD.length).equals(KEY_HEAD)) return false;
    i += KEY_HEAD.length;
    const keyStart = i - 1;
    while (i < n && buf[i] !== 0x22) i += buf[i] === 0x5c ? 2 : 1;
    if (i >= n) return false;
    const keyEnd = i + 1;
    if (!buf.subarray(keyEnd, keyEnd + VALUE_HEAD.length).equals(VALUE_HEAD)) return false;
    const value = buf.subarray(keyEnd + VALUE_HEAD.length, n - 1);
    if (!isUtf8(buf) || !isJsonText(value)) return false;
    let key;
    try {
      key = JSON.parse(buf.toString('utf8', keyStart, keyEnd));
    } catch {
      return false;
    }
    const id = Number(buf.toString('latin1', idStart, idStart + idLen));
    if (!Number.isSafeInteger(id)) return false;
    try {
      this.store.setRaw(key, value);
      this.succeed(id, null);
    } catch (err) {
      this.log(`store_set failed: ${errorText(err)}`);
      this.fail(id, errorText(err));
    }
    return true;
  }

  handleStore(id, msg) {
    const { op, key } = msg;
    if (typeof key !== 'string') return this.fail(id, `${op}: key must be a string`);
    if (op === 'store_set' && !('value' in msg)) return this.fail(id, 'store_set: value is required');
    if (!this.store) return this.fail(id, this.storeError);
    try {
      if (op === 'store_get') {
        // The stored bytes are JSON written by us: splice them in unparsed.
        const raw = this.store.getRaw(key);
        if (raw === null) this.succeed(id, null);
        else this.write(Buffer.concat([Buffer.from(`{"id":${id},"ok":true,"result":`), raw, CLOSE]));
        return;
      }
      if (op === 'store_set') this.store.set(key, msg.value);
      else this.store.delete(key);
      this.succeed(id, null);
    } catch (err) {
      this.log(`${op} failed: ${errorText(err)}`);
      this.fail(id, errorText(err));
    }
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
    const run = Promise.resolve()
      .then(() => this.backend.execute(command, args, ctx))
      .then(
        (result) => this.succeed(id, result),
        (err) => this.fail(id, errorText(err)),
      )
      .catch((err) => this.log(`reply to ${command} failed: ${errorText(err)}`))
      .finally(() => this.inFlight.delete(run));
    this.inFlight.add(run);
  }

  succeed(id, result) {
    this.write(JSON.stringify({ id, ok: true, result: result === undefined ? null : result }));
  }

  fail(id, error) {
    this.write(JSON.stringify({ id, ok: false, error }));
  }

  /** Resolves when every engine command received so far has been answered. */
  async whenIdle() {
    while (this.inFlight.size) await Promise.allSettled([...this.inFlight]);
  }
}

module.exports = { Host, errorText };
