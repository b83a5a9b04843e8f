export {
  createEngineClient,
  stripHandle,
  DEMO_RESULT,
  MISSING_CREDENTIALS,
  type EngineClient,
  type EngineCredentials,
  type RefreshOptions,
  type ContentSearchOptions,
} from './client';
export { useEngineClient } from './useEngineClient';
export { ENGINE_COMMANDS, isEngineCommand, type EngineCommand, type EngineCommandRule } from './commands';
export { ENGINE_RUNNING, parseEngineState, useEngineState, type EngineState } from './engineState';
