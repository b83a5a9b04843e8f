import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { ChannelSync, SyncState } from './sync';

/** The sync state, re-rendering the caller on every change. */
export function useChannelSync(sync: ChannelSync): SyncState {
  const [, setVersion] = useState(0);
  const state = sync.getState();
  const shown = useRef(state);
  shown.current = state;
  // Subscribed before the view's own layout effects run (they may already
  // change the state), and a change made between the render and the
  // subscription still shows.
  useLayoutEffect(() => {
    const off = sync.subscribe(() => setVersion((v) => v + 1));
    if (sync.getState() !== shown.current) setVersion((v) => v + 1);
    return off;
  }, [sync]);
  return state;
}
