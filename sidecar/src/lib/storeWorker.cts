// The store's own thread. SQLite calls block while another process holds a
// lock on the database (up to the busy timeout); here they block only this
// thread, so engine commands and Telegram traffic on the main thread go on.
// Calls are handled one at a time in the order they were posted, so answers
// come back in that order too.
import { parentPort, workerData } from 'node:worker_threads';
import { Store } from './store.cjs';
import type { StoreAnswer, StoreCall } from './storeClient.cjs';

const FIRST_RETRY_MS = 250;
const LAST_RETRY_MS = 30_000;

const port = parentPort;
if (!port) throw new Error('storeWorker runs on a worker thread');
const { dir } = workerData as { dir: string };

let store: Store | null = null;
let openError: string | null = null;
let retryAt = 0;
let retryMs = FIRST_RETRY_MS;

const textOf = (err: unknown): string => (err instanceof Error ? err.message || err.name : String(err));

/**
 * Opens the database. A failure (the folder is unusable, another process
 * holds a lock while the layout is set up) is kept and tried again on a later
 * call, waiting longer after each failure, so a lock that goes away does not
 * leave the store disabled for the whole run.
 */
function open(): string | null {
  try {
    store = new Store(dir);
    openError = null;
    retryMs = FIRST_RETRY_MS;
  } catch (err) {
    openError = textOf(err);
    retryAt = Date.now() + retryMs;
    retryMs = Math.min(retryMs * 2, LAST_RETRY_MS);
  }
  return openError;
}

function run(s: Store, call: StoreCall): unknown {
  switch (call.op) {
    case 'getRaw':
      return s.getRaw(call.key);
    case 'setText':
      return s.setText(call.key, call.text);
    case 'delete':
      return s.delete(call.key);
    case 'getState':
      return s.getState(call.key);
    case 'setState':
      return s.setState(call.key, call.value);
    default:
      throw new Error(`unknown store call: ${(call as { op: string }).op}`);
  }
}

/** Handles one call and gives its answer. */
function handle(call: StoreCall & { seq: number }): StoreAnswer {
  const { seq } = call;
  if (!store && Date.now() >= retryAt) open();
  if (!store) return { seq, ok: false, error: `store unavailable: ${openError}` };
  try {
    const result = run(store, call);
    return { seq, ok: true, result: result === undefined ? null : result };
  } catch (err) {
    return { seq, ok: false, error: textOf(err) };
  }
}

port.on('message', (call: (StoreCall & { seq: number }) | { op: 'close'; seq: number }) => {
  if (call.op === 'close') {
    if (store) store.close();
    store = null;
    port.postMessage({ seq: call.seq, ok: true, result: null } satisfies StoreAnswer);
    port.close();
    return;
  }
  const answer = handle(call);
  // Stored bytes that own their memory are handed over without a copy.
  const bytes = answer.ok && answer.result instanceof Uint8Array && answer.result.byteOffset === 0 && answer.result.buffer.byteLength === answer.result.byteLength;
  port.postMessage(answer, bytes ? [(answer.result as Uint8Array).buffer as ArrayBuffer] : []);
});

if (open()) port.postMessage({ openError });
