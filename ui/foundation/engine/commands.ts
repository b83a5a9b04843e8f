// The engine's command table, shared with the engine itself: every command the
// page may send, whether it carries the app's API credentials, and whether it
// needs a signed-in account.
import table from '../../../sidecar/src/lib/commands.json';

export interface EngineCommandRule {
  /** Sent with `api_id` and `api_hash`. */
  credentials: boolean;
  /** Answered only for a signed-in account. */
  session: boolean;
}

export type EngineCommand = keyof typeof table;

export const ENGINE_COMMANDS: Readonly<Record<EngineCommand, EngineCommandRule>> = table;

/** Whether `name` is a command of the table (own entries only). */
export function isEngineCommand(name: unknown): name is EngineCommand {
  return typeof name === 'string' && Object.prototype.hasOwnProperty.call(ENGINE_COMMANDS, name);
}
