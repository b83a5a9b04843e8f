// The refresh of every channel as the sidebar drives and shows it.
import { useCallback, useEffect, useState } from 'preact/hooks';
import type { ElectronAPI } from '../../foundation/bridge';
import type { EngineClient } from '../../foundation/engine/client';
import { REFRESH_ALL_IDLE, refreshAllFromAnswer, refreshAllProgress, type RefreshAllState } from './refreshAll';

/** Where the cycle stands, and a start that joins one already running. */
export function useRefreshAll(bridge: ElectronAPI | undefined, engine: Pick<EngineClient, 'refreshAll'>, handles: readonly string[]): [RefreshAllState, () => void] {
  const [state, setState] = useState<RefreshAllState>(REFRESH_ALL_IDLE);
  useEffect(() => {
    const off = bridge?.telethon.onProgress((p) => setState((s) => refreshAllProgress(s, p)));
    // A cycle the engine runs on its own already shows when the page opens.
    bridge?.telethon
      .execute('refresh_all_status')
      .then((answer) => setState((s) => (s.running ? s : refreshAllFromAnswer(answer))))
      .catch(() => undefined);
    return () => off?.();
  }, [bridge]);
  const start = useCallback(() => {
    engine
      .refreshAll(handles)
      .then((answer) => setState((s) => (s.running ? s : refreshAllFromAnswer(answer))))
      .catch((err) => console.error('Refresh all failed:', err));
  }, [engine, handles]);
  return [state, start];
}
