'use strict';
// The engine's command set, composed from its handlers. Each handler offers
// commands (the names it answers), has(command), execute(command, args, ctx)
// -> Promise<result> and shutdown(); the first handler that has a command
// answers it. Together they answer exactly the commands of commands.json, the
// table the page follows too (checked by test/engine.test.cjs). The services the engine
// serves itself (AI key, agent API, cloud sync, content atlas) stand in front
// of the Telegram backend, so they may also answer a command the backend knows.

const { createBackend } = require('./backends.cjs');
const { createServices } = require('./services/index.cjs');
const { openArchive } = require('./archive.cjs');
const { withArchive } = require('./archiving.cjs');
const { checkApiCredentials } = require('./credentials.cjs');
const { createAtlas } = require('./atlas/index.cjs');
const { boundedFetch, PROVIDER_LIMITS } = require('./services/http.cjs');

class CommandRouter {
  /** @param {Array<{commands: string[], has(c: string): boolean, execute(c: string, args: any, ctx: object): Promise<any>, shutdown?(): void}>} handlers */
  constructor(handlers) {
    this.handlers = handlers;
    this.lastCredentials = null;
  }

  /**
   * The app credentials of the last command that carried well-formed ones, for
   * work the engine starts itself (agent API refreshes, cloud sync). Kept in
   * memory only.
   */
  credentials() {
    return this.lastCredentials ? { ...this.lastCredentials } : null;
  }

  has(command) {
    return this.handlers.some((h) => h.has(command));
  }

  /** Every command some handler answers. */
  commands() {
    return [...new Set(this.handlers.flatMap((h) => h.commands))];
  }

  execute(command, args, ctx) {
    if (args && args.api_hash !== undefined) {
      try {
        checkApiCredentials(args);
        this.lastCredentials = { api_id: args.api_id, api_hash: args.api_hash };
      } catch {
        // Malformed credentials are refused by the command itself.
      }
    }
    const handler = this.handlers.find((h) => h.has(command));
    if (!handler) return Promise.reject(new Error(`unknown command: ${command}`));
    return handler.execute(command, args, ctx);
  }

  shutdown() {
    for (const h of this.handlers) {
      try {
        if (h.shutdown) h.shutdown();
      } catch {
        // One handler failing to stop must not keep the others running.
      }
    }
  }
}

/**
 * Builds the engine's handlers. `deps` is what every handler may use:
 * env, store (the key-value store; every call returns a promise), appDir,
 * mediaDir, log (diagnostics), notify (a progress notice outside any command),
 * backend, and credentials() (the app credentials last seen, or null).
 * Handler factories are listed in answering order; the backend comes last.
 */
function createEngine(deps) {
  // The post archive: its own connection on the engine's database, opened
  // here unless the caller brings one (null: the engine runs without it).
  let archive = deps.archive;
  if (archive === undefined) {
    archive = deps.appDir ? openArchive(deps.appDir, { log: deps.log }) : null;
    if (archive) process.once('exit', () => archive.close());
  }
  const backend = withArchive(createBackend({ ...deps, archive }), archive, deps.log);
  const services = [createServices, createAtlas];
  const handlers = [];
  const router = new CommandRouter(handlers);
  // The agent API's /v1/search is the atlas's content search (without HyDE,
  // which would spend the user's chat tokens on every agent query).
  const search = (args) => router.execute('content_search', { ...args, hyde: false }, { notify() {} });
  // The AI provider's answers are read within the services' limits, redirects refused.
  const shared = { search, fetchImpl: boundedFetch(PROVIDER_LIMITS), ...deps, archive, backend, credentials: () => router.credentials() };
  handlers.push(...services.map((make) => make(shared)), backend);
  return router;
}

module.exports = { CommandRouter, createEngine };
