// The request/reply side of the engine: one JSON request per line in, exactly
// one reply line per request out, progress lines at any time. Store
// operations go to the store's own thread as their line arrives, so they are
// answered in the order they were sent and never wait behind a long engine
// command, and a locked database never holds up engine commands.
import { isUtf8 } from 'node:buffer';
import type { EngineStore } from './storeClient.cjs';
import type { JsonValue, ProgressNotice } from '../shared/contract.js';

const STORE_OPS = new Set(['store_get', 'store_set', 'store_delete']);

/** A JSON object as a request carries it. */
export type Args = { [key: string]: JsonValue | undefined };

/** What a command handler gets besides its arguments. */
export interface CommandContext {
  /** Sends a progress notice to the shell. */
  notify(progress: ProgressNotice | JsonValue): void;
  log?(msg: string): void;
}

/** Anything that answers engine commands: a backend, a service, the engine's router. */
export interface CommandHandler {
  /** The commands it answers. */
  readonly commands: readonly string[];
  has(command: string): boolean;
  execute(command: string, args: Args, ctx: CommandContext): Promise<unknown>;
  shutdown?(): void;
}

/** Text of a thrown value as the page will see it. */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message || err.name || 'error';
  if (typeof err === 'string') return err;
  try {
    return JSON.stringify(err) ?? String(err);
  } catch {
    return String(err);
  }
}

function isPlainObject(v: unknown): v is { [key: string]: JsonValue | undefined } {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

export interface HostOptions {
  /** The key-value store. */
  store: Pick<EngineStore, 'getRaw' | 'setText' | 'delete'>;
  /** Answers engine commands. */
  backend: Pick<CommandHandler, 'has' | 'execute'>;
  /** Writes one output line (without its line feed), given whole or in parts. */
  write(line: string | Buffer[]): void;
  /** Diagnostics to standard error. */
  log(msg: string): void;
}

export class Host {
  private readonly store: HostOptions['store'];
  private readonly backend: HostOptions['backend'];
  private readonly write: HostOptions['write'];
  private readonly log: HostOptions['log'];
  private readonly inFlight = new Set<Promise<void>>();

  constructor({ store, backend, write, log }: HostOptions) {
    this.store = store;
    this.backend = backend;
    this.write = write;
    this.log = log;
  }

  /** Sends a progress notice to the shell. */
  notify(progress: ProgressNotice | JsonValue | undefined): void {
    this.write(JSON.stringify({ progress: progress === undefined ? null : progress }));
  }

  /** Handles one input line, given as text or as its UTF-8 bytes. */
  handleLine(line: string | Buffer): void {
    let badBytes = false;
    if (typeof line !== 'string') {
      // Decoding would turn bytes that are not UTF-8 into replacement
      // characters, and a value would be stored other than it was sent.
      badBytes = !isUtf8(line);
      line = line.toString('utf8');
    }
    const text = line.trim();
    if (!text) return;
    let msg: unknown;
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
    if (typeof id !== 'number' || !Number.isSafeInteger(id) || id < 0) {
      this.log(`skipped a request without a usable id (op ${JSON.stringify(msg.op) ?? 'missing'})`);
      return;
    }
    if (badBytes) {
      this.log(`refused request ${id}: not valid UTF-8`);
      return this.fail(id, 'request is not valid UTF-8');
    }
    if (typeof msg.op === 'string' && STORE_OPS.has(msg.op)) {
      this.handleStore(id, msg.op, msg);
    } else if (msg.op === 'telethon') {
      this.handleCommand(id, msg);
    } else {
      const error = `unknown op: ${typeof msg.op === 'string' ? msg.op : JSON.stringify(msg.op) ?? 'missing'}`;
      this.log(error);
      this.fail(id, error);
    }
  }

  private handleStore(id: number, op: string, msg: { [key: string]: JsonValue | undefined }): void {
    const { key } = msg;
    if (typeof key !== 'string') return this.fail(id, `${op}: key must be a string`);
    if (op === 'store_set' && !('value' in msg)) return this.fail(id, 'store_set: value is required');
    let call: Promise<Buffer | null>;
    if (op === 'store_get') call = this.store.getRaw(key);
    else if (op === 'store_set') call = this.store.setText(key, JSON.stringify(msg.value));
    else call = this.store.delete(key);
    this.track(
      call.then(
        (stored) => {
          // A stored value is JSON text written by us: its bytes go into the reply as they are.
          if (op === 'store_get' && stored !== null) this.write([Buffer.from(`{"id":${id},"ok":true,"result":`), stored, Buffer.from('}')]);
          else this.succeed(id, null);
        },
        (err: unknown) => {
          this.log(`${op} failed: ${errorText(err)}`);
          this.fail(id, errorText(err));
        },
      ),
    );
  }

  private handleCommand(id: number, msg: { [key: string]: JsonValue | undefined }): void {
    const { command } = msg;
    if (typeof command !== 'string' || !command) return this.fail(id, 'telethon: command must be a non-empty text');
    if (!this.backend.has(command)) {
      this.log(`unknown command: ${command}`);
      return this.fail(id, `unknown command: ${command}`);
    }
    const args: Args = isPlainObject(msg.args) ? msg.args : {};
    const ctx: CommandContext = { notify: (p) => this.notify(p), log: this.log };
    this.track(
      Promise.resolve()
        .then(() => this.backend.execute(command, args, ctx))
        .then(
          (result) => this.succeed(id, result),
          (err: unknown) => this.fail(id, errorText(err)),
        )
        .catch((err: unknown) => this.log(`reply to ${command} failed: ${errorText(err)}`)),
    );
  }

  private track(work: Promise<void>): void {
    const run: Promise<void> = work.finally(() => this.inFlight.delete(run));
    this.inFlight.add(run);
  }

  private succeed(id: number, result: unknown): void {
    this.write(JSON.stringify({ id, ok: true, result: result === undefined ? null : result }));
  }

  private fail(id: number, error: string): void {
    this.write(JSON.stringify({ id, ok: false, error }));
  }

  /** Resolves when every request received so far has been answered. */
  async whenIdle(): Promise<void> {
    while (this.inFlight.size) await Promise.allSettled([...this.inFlight]);
  }
}
