// The engine's command table and the types of what each command takes and
// answers: the engine's own contract module, compiled into the page as well.
export {
  ENGINE_COMMANDS,
  ENGINE_COMMAND_NAMES,
  isEngineCommand,
  needsCredentials,
  needsSession,
} from '../../../sidecar/src/shared/contract';
export type {
  AuthResult,
  CommandArgs,
  CommandResults,
  EngineCommand,
  EngineCommandRule,
  JsonValue,
  ProgressNotice,
  RawPost,
} from '../../../sidecar/src/shared/contract';
