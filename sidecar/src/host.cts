// Korvane's Telegram engine. Reads JSON request lines on standard input,
// writes reply and progress lines on standard output, and runs until its
// input closes. Diagnostics go to standard error, which the shell copies.
import { LineSplitter } from './lib/lines.cjs';
import { StoreClient } from './lib/storeClient.cjs';
import { Host, errorText } from './lib/protocol.cjs';
import { createEngine } from './lib/engine.cjs';
import { DEFAULT_BACKEND } from './lib/backends.cjs';
import { Lifecycle } from './lib/lifecycle.cjs';
import type { JsonValue } from './shared/contract.js';

const { appDataDir, mediaDir } = require('./lib/appdir.cjs') as { appDataDir(): string; mediaDir(): string };

// Everything this process creates (database, media) is the user's alone.
process.umask(0o077);

const lifecycle = new Lifecycle();
const { log } = lifecycle;

let stdoutBroken = false;
process.stdout.on('error', (err: NodeJS.ErrnoException) => {
  // The reader is gone (EPIPE): nobody can receive replies any more.
  stdoutBroken = true;
  log(`standard output closed: ${err.code || err.message}`);
  void shutdown(0);
});

const NL = Buffer.from('\n');
/** Writes one line: a text, or the parts of one (a stored value between its reply's head and tail). */
const write = (line: string | Buffer[]): void => {
  if (stdoutBroken) return;
  process.stdout.write(typeof line === 'string' ? `${line}\n` : Buffer.concat([...line, NL]));
};

const store = new StoreClient(appDataDir(), { log });
let host: Host | null = null;
const engine = createEngine({
  env: process.env,
  store,
  appDir: appDataDir(),
  mediaDir: mediaDir(),
  log,
  notify: (progress: JsonValue) => host?.notify(progress),
});
log(`started: version ${process.env.KORVANE_VERSION || 'unknown'}, backend ${process.env.KORVANE_ENGINE_BACKEND || DEFAULT_BACKEND}, node ${process.versions.node}`);
const running = new Host({ store, backend: engine, write, log });
host = running;

// A fault in one request is logged and the others go on; only the end of
// input, a signal or a vanished parent ends the engine (lib/lifecycle).
process.on('uncaughtException', (err) => log(`uncaught: ${err && err.stack ? err.stack : errorText(err)}`));
process.on('unhandledRejection', (err) => log(`unhandled rejection: ${err instanceof Error && err.stack ? err.stack : errorText(err)}`));

// Lines stay bytes until the host has checked they are UTF-8.
const splitter = new LineSplitter(
  (line) => {
    try {
      running.handleLine(line);
    } catch (err) {
      log(`request failed: ${errorText(err)}`);
    }
  },
  { bytes: true },
);

let closing = false;
async function shutdown(code: number): Promise<void> {
  if (closing) return;
  closing = true;
  try {
    engine.shutdown();
    // Give requests already received their answer before leaving, but do not
    // hang on one that never ends.
    await Promise.race([running.whenIdle(), new Promise((r) => setTimeout(r, 5000).unref())]);
    await Promise.race([store.close(), new Promise((r) => setTimeout(r, 2000).unref())]);
  } finally {
    process.exitCode = code;
    // Let stdout drain, but not for ever if nobody reads it; exit without
    // waiting on leftover timers.
    if (process.stdout.writableLength) {
      process.stdout.once('drain', () => process.exit(code));
      setTimeout(() => process.exit(code), 2000);
    } else {
      process.exit(code);
    }
  }
}

lifecycle.endWith(shutdown);
process.stdin.on('data', (chunk: Buffer) => splitter.push(chunk));
process.stdin.on('end', () => {
  splitter.end();
  void shutdown(0);
});
process.stdin.on('error', (err: NodeJS.ErrnoException) => {
  log(`standard input failed: ${err.code || err.message}`);
  void shutdown(0);
});
