'use strict';
// Telegram backends share one interface: commands (the names they answer),
// has(command), execute(command, args, ctx) -> Promise<result>, shutdown(). KORVANE_ENGINE_BACKEND picks one.

const BACKENDS = {
  telegram: () => require('./telegram/index.cjs').TelegramBackend,
  sim: () => require('./sim/index.cjs').SimBackend,
};

/** The installed program talks to Telegram; tests and the demo world set `sim`. */
const DEFAULT_BACKEND = 'telegram';

/** A backend that refuses every command with the reason it could not be made. */
function brokenBackend(reason) {
  return {
    commands: [],
    has: () => true,
    execute: async () => {
      throw new Error(reason);
    },
    shutdown() {},
  };
}

/** Creates the backend named by the environment; never throws. */
function createBackend({ env = process.env, store, appDir, mediaDir, log, archive = null }) {
  const name = env.KORVANE_ENGINE_BACKEND || DEFAULT_BACKEND;
  const factory = BACKENDS[name];
  if (!factory) {
    const reason = `unknown engine backend: ${name} (available: ${Object.keys(BACKENDS).join(', ')})`;
    log(reason);
    return brokenBackend(reason);
  }
  try {
    const Backend = factory();
    return new Backend({ env, store, appDir, mediaDir, log, archive });
  } catch (err) {
    const reason = `engine backend ${name} failed to start: ${err && err.message}`;
    log(reason);
    return brokenBackend(reason);
  }
}

module.exports = { createBackend, DEFAULT_BACKEND };
