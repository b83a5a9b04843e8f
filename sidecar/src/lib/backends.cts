// Telegram backends share one interface (CommandHandler: the commands they
// answer, has, execute, shutdown). KORVANE_ENGINE_BACKEND picks one.
import type { Archive } from './archive.cjs';
import type { CommandHandler } from './protocol.cjs';
import type { EngineStore } from './storeClient.cjs';

/** What a backend is made with. */
export interface BackendDeps {
  env?: NodeJS.ProcessEnv;
  store: Pick<EngineStore, 'getState' | 'setState'>;
  /** The application data folder (the Telegram backend keeps its own storage there). */
  appDir?: string;
  mediaDir?: string;
  log: (msg: string) => void;
  archive?: Archive | null;
}

type BackendClass = new (deps: BackendDeps) => CommandHandler;

// Loaded on first use: each backend brings its own libraries.
const BACKENDS: Record<string, () => BackendClass> = {
  telegram: () => (require('./telegram/index.cjs') as { TelegramBackend: BackendClass }).TelegramBackend,
  sim: () => (require('./sim/index.cjs') as { SimBackend: BackendClass }).SimBackend,
};

/** The installed program talks to Telegram; tests and the demo world set `sim`. */
export const DEFAULT_BACKEND = 'telegram';

/** A backend that refuses every command with the reason it could not be made. */
function brokenBackend(reason: string): CommandHandler {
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
export function createBackend({ env = process.env, store, appDir, mediaDir, log, archive = null }: BackendDeps): CommandHandler {
  const name = env.KORVANE_ENGINE_BACKEND || DEFAULT_BACKEND;
  const factory = Object.prototype.hasOwnProperty.call(BACKENDS, name) ? BACKENDS[name] : undefined;
  if (!factory) {
    const reason = `unknown engine backend: ${name} (available: ${Object.keys(BACKENDS).join(', ')})`;
    log(reason);
    return brokenBackend(reason);
  }
  try {
    const Backend = factory();
    return new Backend({ env, store, appDir, mediaDir, log, archive });
  } catch (err) {
    const reason = `engine backend ${name} failed to start: ${err instanceof Error ? err.message : String(err)}`;
    log(reason);
    return brokenBackend(reason);
  }
}
