'use strict';
// The store's own thread. SQLite calls block while another process holds a
// lock on the database (up to the busy timeout); here they block only this
// thread, so engine commands and Telegram traffic on the main thread go on.
// Requests are handled one at a time in the order they were posted, so
// replies come back in that order too.

const { parentPort, workerData } = require('node:worker_threads');
const { Store } = require('./store.cjs');

const FIRST_RETRY_MS = 250;
const LAST_RETRY_MS = 30_000;

let store = null;
let openError = null;
let retryAt = 0;
let retryMs = FIRST_RETRY_MS;

const textOf = (err) => (err instanceof Error ? err.message || err.name : String(err));

/**
 * Opens the database. A failure (the folder is unusable, another process
 * holds a lock while the schema is set up) is kept and tried again on a later
 * call, waiting longer after each failure, so a lock that goes away does not
 * leave the store disabled for the whole run.
 */
function open() {
  try {
    store = new Store(workerData.dir);
    openError = null;
    retryMs = FIRST_RETRY_MS;
  } catch (err) {
    openError = textOf(err);
    retryAt = Date.now() + retryMs;
    retryMs = Math.min(retryMs * 2, LAST_RETRY_MS);
  }
  return openError;
}

const ops = {
  getRaw: (key) => store.getRaw(key),
  setText: (key, text) => store.setRaw(key, Buffer.from(text)),
  // A Buffer posted here arrives as a plain Uint8Array.
  setBytes: (key, bytes) => store.setRaw(key, Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength)),
  delete: (key) => store.delete(key),
  getState: (key) => store.getState(key),
  setState: (key, value) => store.setState(key, value),
};

// Answers are sent back together, but never held longer than this after the
// first of them was ready: a batch of durable writes does not keep the
// answers to the calls before it waiting.
const HOLD_MS = 2;

/** Handles one call and gives its answer. */
function handle({ seq, op, args }) {
  if (!store && Date.now() >= retryAt) open();
  if (!store) return { seq, ok: false, error: `store unavailable: ${openError}` };
  try {
    const result = ops[op](...args);
    return { seq, ok: true, result: result === undefined ? null : result };
  } catch (err) {
    return { seq, ok: false, error: textOf(err) };
  }
}

/** A buffer that owns all of its memory can be handed over without a copy; small ones are cheaper copied. */
const movable = (v) => v instanceof Uint8Array && v.byteOffset === 0 && v.buffer.byteLength === v.byteLength && v.byteLength > 4096;

parentPort.on('message', (batch) => {
  let answers = [];
  let moved = [];
  let since = 0;
  const flush = () => {
    if (!answers.length) return;
    parentPort.postMessage(answers, moved);
    answers = [];
    moved = [];
  };
  for (const call of batch) {
    if (call.op === 'close') {
      if (store) store.close();
      store = null;
      answers.push({ seq: call.seq, ok: true, result: null });
      flush();
      parentPort.close();
      return;
    }
    const answer = handle(call);
    if (!answers.length) since = performance.now();
    answers.push(answer);
    if (movable(answer.result)) moved.push(answer.result.buffer);
    if (performance.now() - since >= HOLD_MS) flush();
  }
  flush();
});

if (open()) parentPort.postMessage({ openError });
