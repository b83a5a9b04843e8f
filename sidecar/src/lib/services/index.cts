// The services the engine serves itself besides Telegram: the AI provider
// key, the local agent API and the cloud sync client. One handler for the
// engine's command router (lib/engine).

import { createAiService } from './ai.cjs';
import { createAgentApiService } from './agent-api.cjs';
import { createSyncService } from './sync.cjs';
import { Refreshes } from './refresh.cjs';
import { createCycleService } from './cycle.cjs';
import type { Command, CommandContext, ServiceDeps, ServicePart } from './types.cjs';

/** The command handler of the services. */
export interface Services {
  commands: string[];
  has(command: string): boolean;
  execute(command: string, args: unknown, ctx?: CommandContext): Promise<unknown>;
  shutdown(): void;
}

/** Builds the services on the shared dependencies; the agent API and the sync drain share one set of refreshes. */
export function createServices(deps: ServiceDeps): Services {
  const shared = { ...deps, refreshes: new Refreshes(deps) };
  const parts: ServicePart[] = [createAiService(shared), createAgentApiService(shared), createSyncService(shared), createCycleService(shared)];
  const table = new Map<string, Command>();
  for (const part of parts) for (const [name, fn] of Object.entries(part.commands)) table.set(name, fn);
  return {
    commands: [...table.keys()],
    has: (command) => table.has(command),
    async execute(command, args, ctx) {
      const fn = table.get(command);
      if (!fn) throw new Error(`unknown command: ${command}`);
      return fn(args && typeof args === 'object' ? (args as Record<string, unknown>) : {}, ctx);
    },
    shutdown() {
      for (const part of parts) {
        try {
          part.shutdown();
        } catch (err) {
          if (deps.log) deps.log(`service shutdown failed: ${(err as Error).message}`);
        }
      }
    },
  };
}
