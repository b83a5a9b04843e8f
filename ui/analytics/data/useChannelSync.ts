import { useEffect, useState } from 'preact/hooks';
import type { ChannelSync, SyncState } from './sync';

/** The sync state, re-rendering the caller on every change. */
export function useChannelSync(sync: ChannelSync): SyncState {
  const [, setVersion] = useState(0);
  useEffect(() => sync.subscribe(() => setVersion((v) => v + 1)), [sync]);
  return sync.getState();
}
