export {
  createEngineClient,
  stripHandle,
  DEMO_RESULT,
  MISSING_CREDENTIALS,
  type EngineClient,
  type EngineCredentials,
  type RefreshOptions,
  type ContentSearchOptions,
  type ProgressSource,
} from './client';
export { useEngineClient, createEngineConnection, EngineProvider, type EngineConnection } from './useEngineClient';
export { ENGINE_COMMANDS, isEngineCommand, type EngineCommand, type EngineCommandRule } from './commands';
export { ENGINE_RUNNING, parseEngineState, useEngineState, type EngineState } from './engineState';
