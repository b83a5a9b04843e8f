// The engine's command set, composed from its handlers. Each handler offers
// commands (the names it answers), has(command), execute(command, args, ctx)
// and shutdown(); the first handler that has a command answers it. Together
// they answer exactly the commands of the contract's table, which the page
// follows too (checked by test/engine.test.cjs). The services the engine
// serves itself (AI key, agent API, cloud sync, content atlas) stand in front
// of the Telegram backend, so they may also answer a command the backend knows.
import { createBackend, type BackendDeps } from './backends.cjs';
import { openArchive, type Archive } from './archive.cjs';
import { withArchive } from './archiving.cjs';
import { checkApiCredentials } from './credentials.cjs';
import type { Args, CommandContext, CommandHandler } from './protocol.cjs';
import type { EngineStore } from './storeClient.cjs';
import type { JsonValue } from '../shared/contract.js';
import { boundedFetch, PROVIDER_LIMITS } from './services/http.cjs';
import { createServices } from './services/index.cjs';
import { createLinks } from './links/index.cjs';

// The atlas is still JavaScript; its factory takes the shared deps.
type HandlerFactory = (deps: SharedDeps) => CommandHandler;
const { createAtlas } = require('./atlas/index.cjs') as { createAtlas: HandlerFactory };

/** App credentials as the page sends them. */
export interface AppCredentials {
  api_id: JsonValue | undefined;
  api_hash: JsonValue | undefined;
}

export class CommandRouter implements CommandHandler {
  private readonly handlers: CommandHandler[];
  private lastCredentials: AppCredentials | null = null;

  constructor(handlers: CommandHandler[]) {
    this.handlers = handlers;
  }

  /**
   * The app credentials of the last command that carried well-formed ones, for
   * work the engine starts itself (agent API refreshes, cloud sync). Kept in
   * memory only.
   */
  credentials(): AppCredentials | null {
    return this.lastCredentials ? { ...this.lastCredentials } : null;
  }

  has(command: string): boolean {
    return this.handlers.some((h) => h.has(command));
  }

  /** Every command some handler answers. */
  get commands(): string[] {
    return [...new Set(this.handlers.flatMap((h) => [...h.commands]))];
  }

  execute(command: string, args: Args, ctx: CommandContext): Promise<unknown> {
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

  shutdown(): void {
    for (const h of this.handlers) {
      try {
        if (h.shutdown) h.shutdown();
      } catch {
        // One handler failing to stop must not keep the others running.
      }
    }
  }
}

/** The store when it reads the page's keys (the engine's store client does). */
function storeOf(store: EngineDeps['store']): EngineStore | null {
  return store && typeof (store as Partial<EngineStore>).get === 'function' ? (store as EngineStore) : null;
}

/** What the engine is made with. */
export interface EngineDeps extends Omit<BackendDeps, 'store'> {
  store: EngineStore | BackendDeps['store'];
  appDir?: string;
  /** A progress notice outside any command. */
  notify: (progress: JsonValue) => void;
  /** The post archive; left out, the engine opens one in appDir (null: none). */
  archive?: Archive | null;
}

/** What every handler may use. */
export interface SharedDeps extends EngineDeps {
  archive: Archive | null;
  backend: CommandHandler;
  /** The app credentials last seen, or null. */
  credentials(): AppCredentials | null;
  /** The content search, for the agent API. */
  search(args: Args): Promise<unknown>;
  /** fetch for the AI provider, with the services' limits. */
  fetchImpl?: (url: string, init?: RequestInit) => Promise<Response>;
}

/**
 * Builds the engine's handlers. Handler factories are listed in answering
 * order; the backend comes last.
 */
export function createEngine(deps: EngineDeps): CommandRouter {
  // The post archive: its own connection on the engine's database, opened
  // here unless the caller brings one (null: the engine runs without it).
  let archive = deps.archive;
  if (archive === undefined) {
    archive = deps.appDir ? openArchive(deps.appDir, { log: deps.log }) : null;
    const opened = archive;
    if (opened) process.once('exit', () => opened.close());
  }
  const backend = withArchive(createBackend({ ...deps, store: deps.store, archive }), archive, deps.log);
  const handlers: CommandHandler[] = [];
  const router = new CommandRouter(handlers);
  // The agent API's /v1/search is the atlas's content search (without HyDE,
  // which would spend the user's chat tokens on every agent query).
  const search = (args: Args) => router.execute('content_search', { ...args, hyde: false }, { notify() {} });
  // The AI provider's answers are read within the services' limits, redirects refused.
  const shared: SharedDeps = { search, fetchImpl: boundedFetch(PROVIDER_LIMITS), ...deps, archive, backend, credentials: () => router.credentials() };
  // The services type their own deps and context loosely (unknown notices).
  const services = createServices(shared as unknown as Parameters<typeof createServices>[0]) as unknown as CommandHandler;
  handlers.push(services, createAtlas(shared), createLinks({ archive, store: storeOf(deps.store), notify: deps.notify, log: deps.log }), backend);
  return router;
}
