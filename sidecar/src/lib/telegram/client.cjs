'use strict';
const util = require('node:util');
// Making the MTProto client. In normal runs this is @mtcute/node's client over
// TCP with an in-memory storage (the engine keeps the session itself, see
// session.cjs); a test preload may install another factory with setClientFactory.

let factory = null;
let loading = null;

/** The mtcute modules (ES builds, loaded on first use: the engine starts without them). */
function mtcute() {
  if (!loading) {
    loading = Promise.all([import('@mtcute/node'), import('@mtcute/core')]).then(([node, core]) => ({ node, core }));
  }
  return loading;
}

/**
 * A client for these app credentials. `session` is a session text made by
 * exportSession, or null for a fresh sign-in.
 * @returns {Promise<import('@mtcute/core').BaseTelegramClient>}
 */
async function makeClient({ apiId, apiHash, session, log }) {
  if (factory) return factory({ apiId, apiHash, session, log });
  const { node, core } = await mtcute();
  const client = new node.BaseTelegramClient({
    apiId,
    apiHash,
    storage: new core.MemoryStorage(),
    disableUpdates: true,
    logLevel: 1,
    initConnectionOptions: { deviceModel: 'Korvane (Linux)', appVersion: process.env.KORVANE_VERSION || 'dev' },
  });
  // mtcute's errors go to our log (it logs nothing secret at this level), a
  // repeated one at most once a minute: without a network it retries for ever.
  const seen = new Map();
  client.log.mgr.handler = (color, level, tag, fmt, args) => {
    let text;
    try {
      text = util.format(String(fmt), ...(args || []).map((a) => (a instanceof Error ? a.code || a.message : a)));
    } catch {
      text = String(fmt);
    }
    text = `mtcute ${tag}: ${text.split('\n')[0].replace(/\[SESSION [0-9a-f]+\] /, '')}`.slice(0, 300);
    const now = Date.now();
    if (now - (seen.get(text) || 0) < 60_000) return;
    seen.set(text, now);
    log(text);
  };
  client.onError((err) => {
    client.korvaneLastError = err;
  });
  if (session) await client.importSession(session, true);
  return client;
}

/** Installs another way of making clients (tests); null restores the real one. */
function setClientFactory(make) {
  factory = make;
}

module.exports = { makeClient, setClientFactory, mtcute };
