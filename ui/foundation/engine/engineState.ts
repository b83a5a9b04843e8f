// The engine process as the shell watches it: running, being restarted after
// it stopped, or stopped for good once the restarts ran out.
import { useEffect, useState } from 'preact/hooks';
import type { ElectronAPI } from '../bridge';

export interface EngineState {
  state: 'running' | 'restarting' | 'failed';
  /** The restart being tried (restarting) or the last one tried (failed). */
  attempt: number;
  /** Restarts the shell tries before it gives up. */
  max: number;
  error: string | null;
}

/** What the page assumes until the shell says otherwise. */
export const ENGINE_RUNNING: EngineState = Object.freeze({ state: 'running', attempt: 0, max: 0, error: null });

const STATES: readonly string[] = ['running', 'restarting', 'failed'];

function count(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0;
}

/** An `engine:state` payload as the page uses it, or null when it is not one. */
export function parseEngineState(payload: unknown): EngineState | null {
  if (!payload || typeof payload !== 'object') return null;
  const p = payload as Record<string, unknown>;
  if (typeof p.state !== 'string' || !STATES.includes(p.state)) return null;
  return {
    state: p.state as EngineState['state'],
    attempt: count(p.attempt),
    max: count(p.max),
    error: typeof p.error === 'string' && p.error !== '' ? p.error : null,
  };
}

/** The latest engine state the shell sent; "running" until it sends one. */
export function useEngineState(api: ElectronAPI | undefined): EngineState {
  const [state, setState] = useState<EngineState>(ENGINE_RUNNING);
  useEffect(() => {
    if (!api?.engine) return;
    return api.engine.onState((payload) => {
      const next = parseEngineState(payload);
      if (next) setState(next);
    });
  }, [api]);
  return state;
}
