import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { ChannelRefresh, ChannelViewState } from './channelRefresh';

/** The channel view's state, re-rendering the caller on every change. */
export function useChannelView(refresh: ChannelRefresh): ChannelViewState {
  const [, setVersion] = useState(0);
  const state = refresh.getState();
  const shown = useRef(state);
  shown.current = state;
  // Subscribed before the view's own layout effects run (they may already
  // change the state), and a change made between the render and the
  // subscription still shows.
  useLayoutEffect(() => {
    const off = refresh.subscribe(() => setVersion((v) => v + 1));
    if (refresh.getState() !== shown.current) setVersion((v) => v + 1);
    return off;
  }, [refresh]);
  return state;
}
