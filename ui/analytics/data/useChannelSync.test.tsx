import { render } from '@testing-library/preact';
import { useLayoutEffect } from 'preact/hooks';
import type { ChannelSync, SyncState } from './sync';
import { useChannelSync } from './useChannelSync';

/** A stand-in with the two members the hook uses. */
function fakeSync(handle: string) {
  let state = { handle } as SyncState;
  const listeners = new Set<() => void>();
  return {
    sync: {
      getState: () => state,
      subscribe: (fn: () => void) => (listeners.add(fn), () => listeners.delete(fn)),
    } as unknown as ChannelSync,
    set: (next: string) => {
      state = { handle: next } as SyncState;
      for (const fn of listeners) fn();
    },
  };
}

describe('useChannelSync', () => {
  it('shows changes made before the first paint, by the view or by a child before the view subscribed', () => {
    // A child's layout effect runs before its parent's: the state changes
    // after the parent rendered and before it subscribed.
    const early = fakeSync('@a');
    const Child = () => {
      useLayoutEffect(() => early.set('@child'), []);
      return null;
    };
    const Parent = () => <b data-testid="early">{useChannelSync(early.sync).handle}<Child /></b>;
    // The view's own layout effect (opening a channel) comes after the hook's subscription.
    const own = fakeSync('@a');
    const View = () => {
      const state = useChannelSync(own.sync);
      useLayoutEffect(() => own.set('@opened'), []);
      return <i data-testid="own">{state.handle}</i>;
    };
    const { getByTestId } = render(<><Parent /><View /></>);
    expect(getByTestId('early').textContent).toBe('@child');
    expect(getByTestId('own').textContent).toBe('@opened');
  });
});
