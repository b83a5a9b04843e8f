// Where a refresh of every channel stands, as the sidebar shows it: from the
// engine's answer to `refresh_all` / `refresh_all_status` and its
// `refresh_cycle` notices.
import type { RefreshCycleState } from '../../../sidecar/src/shared/contract';

export type RefreshAllState = RefreshCycleState;

/** No cycle running. */
export const REFRESH_ALL_IDLE: RefreshAllState = Object.freeze({ running: false, done: 0, total: 0, failed: 0 });

function count(v: unknown): number | null {
  return typeof v === 'number' && Number.isSafeInteger(v) && v >= 0 ? v : null;
}

/** The state an answer of the engine gives (anything unreadable: idle). */
export function refreshAllFromAnswer(answer: unknown): RefreshAllState {
  const a = (answer && typeof answer === 'object' ? answer : {}) as Record<string, unknown>;
  const total = count(a.total);
  const done = count(a.done);
  if (a.running !== true || total === null || done === null) return REFRESH_ALL_IDLE;
  return { running: true, done: Math.min(done, total), total, failed: count(a.failed) ?? 0 };
}

/** The state after one progress notice; other notices change nothing. */
export function refreshAllProgress(state: RefreshAllState, notice: unknown): RefreshAllState {
  const n = (notice && typeof notice === 'object' ? notice : {}) as Record<string, unknown>;
  if (n.type === 'refresh_cycle_complete') return REFRESH_ALL_IDLE;
  if (n.type !== 'refresh_cycle') return state;
  const total = count(n.total);
  const done = count(n.done);
  if (total === null || done === null) return state;
  // Notices of a cycle may overtake the answer that started it: never step back.
  const failed = (state.running ? state.failed : 0) + (typeof n.error === 'string' ? 1 : 0);
  return { running: done < total, done: Math.max(state.running ? state.done : 0, Math.min(done, total)), total, failed: done < total ? failed : 0 };
}
