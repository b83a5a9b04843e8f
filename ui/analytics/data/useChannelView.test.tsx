import { render } from '@testing-library/preact';
import { useLayoutEffect } from 'preact/hooks';
import type { ChannelRefresh, ChannelViewState } from './channelRefresh';
import { useChannelView } from './useChannelView';

/** A stand-in with the two members the hook uses. */
function fakeRefresh(handle: string) {
  let state = { handle } as ChannelViewState;
  const listeners = new Set<() => void>();
  return {
    refresh: {
      getState: () => state,
      subscribe: (fn: () => void) => (listeners.add(fn), () => listeners.delete(fn)),
    } as unknown as ChannelRefresh,
    set: (next: string) => {
      state = { handle: next } as ChannelViewState;
      for (const fn of listeners) fn();
    },
  };
}

describe('useChannelView', () => {
  it('shows changes made before the first paint, by the view or by a child before the view subscribed', () => {
    // A child's layout effect runs before its parent's: the state changes
    // after the parent rendered and before it subscribed.
    const early = fakeRefresh('@a');
    const Child = () => {
      useLayoutEffect(() => early.set('@child'), []);
      return null;
    };
    const Parent = () => <b data-testid="early">{useChannelView(early.refresh).handle}<Child /></b>;
    // The view's own layout effect (opening a channel) comes after the hook's subscription.
    const own = fakeRefresh('@a');
    const View = () => {
      const state = useChannelView(own.refresh);
      useLayoutEffect(() => own.set('@opened'), []);
      return <i data-testid="own">{state.handle}</i>;
    };
    const { getByTestId } = render(<><Parent /><View /></>);
    expect(getByTestId('early').textContent).toBe('@child');
    expect(getByTestId('own').textContent).toBe('@opened');
  });
});
