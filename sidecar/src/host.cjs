'use strict';
// Korvane's Telegram engine. Reads JSON request lines on standard input,
// writes reply and progress lines on standard output, and runs until its
// input closes. Diagnostics go to standard error, which the shell copies.

const { appDataDir, mediaDir } = require('./lib/appdir.cjs');
const { LineSplitter } = require('./lib/lines.cjs');
const { StoreClient } = require('./lib/storeClient.cjs');
const { Host, errorText } = require('./lib/protocol.cjs');
const { createEngine } = require('./lib/engine.cjs');
const { DEFAULT_BACKEND } = require('./lib/backends.cjs');
const { Lifecycle } = require('./lib/lifecycle.cjs');

// Everything this process creates (database, media) is the user's alone.
process.umask(0o077);

const lifecycle = new Lifecycle();
const { log } = lifecycle;

let stdoutBroken = false;
process.stdout.on('error', (err) => {
  // The reader is gone (EPIPE): nobody can receive replies any more.
  stdoutBroken = true;
  log(`standard output closed: ${err.code || err.message}`);
  shutdown(0);
});
// Lines written in one turn of the event loop leave in one system call
// (cork, then uncork once the turn's callbacks are done), and the parts of a
// line are never joined first: the store benchmark's 1,000 pipelined reads
// (target <= 50 ms) and its get of a 300 KB post cache (target <= 2 ms) need
// both.
const NL = Buffer.from('\n');
let corked = false;
const uncork = () => {
  corked = false;
  process.stdout.uncork();
};
const write = (line) => {
  if (stdoutBroken) return;
  if (!corked) {
    corked = true;
    process.stdout.cork();
    process.nextTick(uncork);
  }
  if (typeof line === 'string') {
    process.stdout.write(`${line}\n`);
    return;
  }
  for (const part of Array.isArray(line) ? line : [line]) process.stdout.write(part);
  process.stdout.write(NL);
};

const store = new StoreClient(appDataDir(), { log });
let host = null;
const engine = createEngine({
  env: process.env,
  store,
  appDir: appDataDir(),
  mediaDir: mediaDir(),
  log,
  notify: (progress) => host && host.notify(progress),
});
log(`started: version ${process.env.KORVANE_VERSION || 'unknown'}, backend ${process.env.KORVANE_ENGINE_BACKEND || DEFAULT_BACKEND}, node ${process.versions.node}`);
host = new Host({ store, backend: engine, write, log });

// A fault in one request is logged and the others go on; only the end of
// input, a signal or a vanished parent ends the engine (lib/lifecycle).
process.on('uncaughtException', (err) => log(`uncaught: ${err && err.stack ? err.stack : errorText(err)}`));
process.on('unhandledRejection', (err) => log(`unhandled rejection: ${err && err.stack ? err.stack : errorText(err)}`));

// Lines stay bytes until the host has checked they are UTF-8.
const splitter = new LineSplitter(
  (line) => {
    try {
      host.handleLine(line);
    } catch (err) {
      log(`request failed: ${errorText(err)}`);
    }
  },
  { bytes: true },
);

let closing = false;
async function shutdown(code) {
  if (closing) return;
  closing = true;
  try {
    engine.shutdown();
    // Give requests already received their answer before leaving, but do not
    // hang on one that never ends.
    await Promise.race([host.whenIdle(), new Promise((r) => setTimeout(r, 5000).unref())]);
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
process.stdin.on('data', (chunk) => splitter.push(chunk));
process.stdin.on('end', () => {
  splitter.end();
  shutdown(0);
});
process.stdin.on('error', (err) => {
  log(`standard input failed: ${err.code || err.message}`);
  shutdown(0);
});
