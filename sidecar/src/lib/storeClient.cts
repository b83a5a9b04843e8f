// The key-value store as the rest of the engine uses it: every call is
// answered on the store's own thread (storeWorker.cts) and comes back as a
// promise, in the order the calls were made.
import path from 'node:path';
import { Worker } from 'node:worker_threads';
import type { JsonValue } from '../shared/contract.js';

/** A call to the store thread. */
export type StoreCall =
  | { op: 'getRaw'; key: string }
  | { op: 'setText'; key: string; text: string }
  | { op: 'delete'; key: string }
  | { op: 'getState'; key: string }
  | { op: 'setState'; key: string; value: JsonValue };

/** The store thread's answer to call `seq`. */
export type StoreAnswer = { seq: number; ok: true; result: unknown } | { seq: number; ok: false; error: string };

/** What the engine needs of a store (the client below, or a stand-in in tests). */
export interface EngineStore {
  getRaw(key: string): Promise<Buffer | null>;
  get(key: string): Promise<JsonValue>;
  set(key: string, value: JsonValue): Promise<null>;
  setText(key: string, text: string): Promise<null>;
  delete(key: string): Promise<null>;
  getState(key: string): Promise<JsonValue>;
  setState(key: string, value: JsonValue): Promise<null>;
  close(): Promise<void>;
}

interface Waiting {
  resolve(value: unknown): void;
  reject(err: Error): void;
  decode: ((raw: unknown) => unknown) | null;
}

/** Stored bytes as they arrive from the store thread (a plain Uint8Array), as a Buffer. */
const asBuffer = (raw: unknown): Buffer | null => {
  if (raw === null) return null;
  const bytes = raw as Uint8Array;
  return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
};

const UNAVAILABLE = 'store unavailable: ';

/**
 * An engine record that cannot be read or written makes the store
 * unavailable for that command, whatever SQLite said ("database is locked"):
 * the text tells the page the engine cannot answer, not that nothing is kept.
 */
function unavailableOnFailure<T>(call: Promise<T>): Promise<T> {
  return call.catch((err: unknown) => {
    const text = err instanceof Error ? err.message : String(err);
    throw new Error(text.startsWith(UNAVAILABLE) ? text : `${UNAVAILABLE}${text}`);
  });
}

export class StoreClient implements EngineStore {
  private seq = 0;
  private readonly waiting = new Map<number, Waiting>();
  private readonly worker: Worker;
  private closed: Promise<void> | null = null;
  private dead: string | null = null;

  /**
   * Starts the store thread for the database in `dir`. Never throws: when the
   * database cannot be opened, calls fail with "store unavailable: <reason>"
   * until a later call manages to open it.
   */
  constructor(dir: string, { log = () => {} }: { log?: (msg: string) => void } = {}) {
    this.worker = new Worker(path.join(__dirname, 'storeWorker.cjs'), { workerData: { dir } });
    this.worker.on('message', (m: StoreAnswer | { openError: string }) => {
      if ('openError' in m) {
        log(`store unavailable: ${m.openError}`);
        return;
      }
      const w = this.waiting.get(m.seq);
      if (!w) return;
      this.waiting.delete(m.seq);
      if (!m.ok) {
        w.reject(new Error(m.error));
        return;
      }
      try {
        w.resolve(w.decode ? w.decode(m.result) : m.result);
      } catch (err) {
        w.reject(err instanceof Error ? err : new Error(String(err)));
      }
    });
    const failAll = (text: string) => {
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

  private call<T>(call: StoreCall | { op: 'close' }, decode: ((raw: unknown) => T) | null = null): Promise<T> {
    if (this.dead) return Promise.reject(new Error(this.dead));
    const seq = ++this.seq;
    return new Promise<T>((resolve, reject) => {
      this.waiting.set(seq, { resolve: resolve as (v: unknown) => void, reject, decode });
      this.worker.postMessage({ ...call, seq });
    });
  }

  /** The stored JSON text of `key` as UTF-8 bytes, or null when nothing is stored. */
  getRaw(key: string): Promise<Buffer | null> {
    // Decoded as the answer arrives rather than in a further step: every call
    // settles in the turn its answer comes, in the order the calls were made.
    return this.call({ op: 'getRaw', key }, asBuffer);
  }

  /** The stored value of `key`, parsed; null when nothing is stored. */
  get(key: string): Promise<JsonValue> {
    return this.call({ op: 'getRaw', key }, (raw) => {
      const bytes = asBuffer(raw);
      return bytes === null ? null : (JSON.parse(bytes.toString('utf8')) as JsonValue);
    });
  }

  /** Stores `value` (any JSON value) under `key`, durably, replacing what was there. */
  set(key: string, value: JsonValue): Promise<null> {
    return this.setText(key, JSON.stringify(value));
  }

  /** Stores the JSON text of one value under `key`. */
  setText(key: string, text: string): Promise<null> {
    return this.call({ op: 'setText', key, text });
  }

  /** Removes `key`; removing a missing key is not an error. */
  delete(key: string): Promise<null> {
    return this.call({ op: 'delete', key });
  }

  /**
   * The engine's own records (a session and the like), apart from the page's
   * keys. Rejects with "store unavailable: ..." when the database cannot be
   * read: a caller must not take that for a missing record.
   */
  getState(key: string): Promise<JsonValue> {
    return unavailableOnFailure(this.call({ op: 'getState', key }));
  }

  /** Keeps an engine record; null removes it. Rejects with "store unavailable: ..." when it cannot. */
  setState(key: string, value: JsonValue): Promise<null> {
    return unavailableOnFailure(this.call({ op: 'setState', key, value }));
  }

  /** Answers the calls already made, closes the database and ends the thread. */
  close(): Promise<void> {
    if (!this.closed) this.closed = this.dead ? Promise.resolve() : this.call<null>({ op: 'close' }).then(() => undefined, () => undefined);
    return this.closed;
  }
}
