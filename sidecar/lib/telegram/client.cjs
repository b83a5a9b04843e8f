'use strict';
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
  // mtcute's own diagnostics go to our log, never the session or the hash.
  client.log.mgr.handler = (color, level, tag, fmt) => log(`mtcute ${tag}: ${String(fmt).slice(0, 200)}`);
  if (session) await client.importSession(session, true);
  return client;
}

/** Installs another way of making clients (tests); null restores the real one. */
function setClientFactory(make) {
  factory = make;
}

module.exports = { makeClient, setClientFactory, mtcute };
