'use strict';
// The services the engine serves itself besides Telegram: the AI provider
// key, the local agent API and the cloud sync client. One handler for the
// engine's command router (lib/engine.cjs).

const { createAiService } = require('./ai.cjs');
const { createAgentApiService } = require('./agent-api.cjs');
const { createSyncService } = require('./sync.cjs');

const PARTS = [createAiService, createAgentApiService, createSyncService];

/** Handler factory: (deps) => {has, execute, shutdown}. */
function createServices(deps) {
  const parts = PARTS.map((make) => make(deps));
  const table = new Map();
  for (const part of parts) for (const [name, fn] of Object.entries(part.commands)) table.set(name, fn);
  return {
    commands: [...table.keys()],
    has: (command) => table.has(command),
    async execute(command, args, ctx) {
      const fn = table.get(command);
      if (!fn) throw new Error(`unknown command: ${command}`);
      return fn(args && typeof args === 'object' ? args : {}, ctx);
    },
    shutdown() {
      for (const part of parts) {
        try {
          part.shutdown();
        } catch (err) {
          if (deps.log) deps.log(`service shutdown failed: ${err && err.message}`);
        }
      }
    },
  };
}

module.exports = { createServices };
