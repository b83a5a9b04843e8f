'use strict';
// Korvane's Telegram engine. Reads JSON request lines on standard input,
// writes reply and progress lines on standard output, and runs until its
// input closes. Diagnostics go to standard error, which the shell copies.

const { appDataDir, mediaDir } = require('./lib/appdir.cjs');
const { LineSplitter } = require('./lib/lines.cjs');
const { Store } = require('./lib/store.cjs');
const { Host, errorText } = require('./lib/protocol.cjs');
const { createEngine } = require('./lib/engine.cjs');

// Everything this process creates (database, media) is the user's alone.
process.umask(0o077);

const log = (msg) => process.stderr.write(`[engine] ${msg}\n`);

let stdoutBroken = false;
process.stdout.on('error', (err) => {
  // The reader is gone (EPIPE): nobody can receive replies any more.
  stdoutBroken = true;
  log(`standard output closed: ${err.code || err.message}`);
  shutdown(0);
});
// Lines produced while one input chunk is handled go out together: a
// pipelined burst of small store reads then costs one system call, not one
// per reply. Order is kept; nothing waits longer than the current turn. A
// large reply (a stored post cache) is handed over as it is, never copied
// into a joined buffer; cork/uncork turns the pieces into one writev.
const NL = Buffer.from('\n');
const JOIN_BELOW = 16 * 1024;
let pending = [];
function flush() {
  if (!pending.length) return;
  const parts = pending;
  pending = [];
  if (stdoutBroken) return;
  const out = process.stdout;
  if (parts.length === 1) {
    out.write(parts[0]);
    return;
  }
  out.cork();
  let run = [];
  for (const p of parts) {
    if (p.length < JOIN_BELOW) {
      run.push(p);
      continue;
    }
    if (run.length) out.write(run.length === 1 ? run[0] : Buffer.concat(run));
    run = [];
    out.write(p);
  }
  if (run.length) out.write(run.length === 1 ? run[0] : Buffer.concat(run));
  out.uncork();
}
const write = (line) => {
  if (stdoutBroken) return;
  if (!pending.length) setImmediate(flush);
  if (typeof line === 'string') pending.push(Buffer.from(line + '\n'));
  else if (line.length < JOIN_BELOW) pending.push(Buffer.concat([line, NL]));
  else pending.push(line, NL);
};

let store = null;
let storeError;
try {
  store = new Store(appDataDir());
} catch (err) {
  storeError = `store unavailable: ${errorText(err)}`;
  log(storeError);
}

let host = null;
const backend = createEngine({
  env: process.env,
  store,
  appDir: appDataDir(),
  mediaDir: mediaDir(),
  log,
  notify: (progress) => host && host.notify(progress),
});
log(`started: version ${process.env.KORVANE_VERSION || 'unknown'}, backend ${process.env.KORVANE_ENGINE_BACKEND || 'sim'}, node ${process.versions.node}`);
host = new Host({ store, storeError, backend, write, log });

// Nothing but the end of input ends the engine: a fault in one request is
// logged and the others go on.
process.on('uncaughtException', (err) => log(`uncaught: ${err && err.stack ? err.stack : errorText(err)}`));
process.on('unhandledRejection', (err) => log(`unhandled rejection: ${err && err.stack ? err.stack : errorText(err)}`));

// Lines stay bytes until the host needs text: a store_set of a large value is
// stored without ever being decoded.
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
    backend.shutdown();
    // Give commands already received their answer before leaving, but do not
    // hang on one that never ends.
    await Promise.race([host.whenIdle(), new Promise((r) => setTimeout(r, 5000).unref())]);
  } finally {
    flush();
    if (store) store.close();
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

process.stdin.on('data', (chunk) => splitter.push(chunk));
process.stdin.on('end', () => {
  splitter.end();
  shutdown(0);
});
process.stdin.on('error', (err) => {
  log(`standard input failed: ${err.code || err.message}`);
  shutdown(0);
});
