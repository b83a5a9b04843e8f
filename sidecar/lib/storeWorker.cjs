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
  delete: (key) => store.delete(key),
  getState: (key) => store.getState(key),
  setState: (key, value) => store.setState(key, value),
};

parentPort.on('message', ({ seq, op, args }) => {
  if (op === 'close') {
    if (store) store.close();
    store = null;
    parentPort.postMessage({ seq, ok: true, result: null });
    parentPort.close();
    return;
  }
  if (!store && Date.now() >= retryAt) open();
  if (!store) {
    parentPort.postMessage({ seq, ok: false, error: `store unavailable: ${openError}` });
    return;
  }
  try {
    const result = ops[op](...args);
    parentPort.postMessage({ seq, ok: true, result: result === undefined ? null : result });
  } catch (err) {
    parentPort.postMessage({ seq, ok: false, error: textOf(err) });
  }
});

if (open()) parentPort.postMessage({ openError });
