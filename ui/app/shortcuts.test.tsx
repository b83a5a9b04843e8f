import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeApi } from '../foundation/bridge/testing';
import { useGlobalShortcuts, type GlobalShortcuts } from './shortcuts';

afterEach(() => {
  cleanup();
});

function Host({ bridge, ...props }: GlobalShortcuts & { bridge: Parameters<typeof useGlobalShortcuts>[1] }) {
  useGlobalShortcuts(props, bridge);
  return (
    <div>
      <input data-testid="text" />
      <input data-testid="check" type="checkbox" />
      <textarea data-testid="area" />
      <div data-testid="editable" contentEditable />
      <button data-testid="button">b</button>
    </div>
  );
}

function setup() {
  const fake = createFakeApi();
  const actions = { onOpenSettings: vi.fn(), onAddChannel: vi.fn(), onEscape: vi.fn() };
  const view = render(<Host {...actions} bridge={fake.api} />);
  return { fake, actions, view };
}

describe('global shortcuts', () => {
  it.each([
    // [focus, keys, action, whether the page claims the key from the window's menu]
    ['body', { key: 'n', ctrlKey: true }, 'onAddChannel', true],
    ['body', { key: 'N', metaKey: true }, 'onAddChannel', true],
    ['button', { key: 'n', ctrlKey: true }, 'onAddChannel', true],
    ['check', { key: 'n', ctrlKey: true }, 'onAddChannel', true],
    ['text', { key: 'n', ctrlKey: true }, null, true],
    ['area', { key: 'N', ctrlKey: true }, null, true],
    ['editable', { key: 'n', metaKey: true }, null, true],
    ['text', { key: ',', ctrlKey: true }, 'onOpenSettings', true],
    ['body', { key: ',', metaKey: true }, 'onOpenSettings', true],
    ['body', { key: 'n' }, null, false],
    ['text', { key: 'n' }, null, false],
    ['text', { key: 'Escape' }, 'onEscape', true],
  ] as const)('focus in %s, %j → %s', (where, keys, expected, claimed) => {
    const { actions, view } = setup();
    const target = where === 'body' ? document.body : (view.getByTestId(where) as HTMLElement);
    // happy-dom does not derive isContentEditable from the attribute.
    if (where === 'editable') Object.defineProperty(target, 'isContentEditable', { value: true });
    target.focus();
    const notCancelled = fireEvent.keyDown(target, keys);
    for (const [name, fn] of Object.entries(actions)) {
      expect(fn).toHaveBeenCalledTimes(name === expected ? 1 : 0);
    }
    expect(notCancelled).toBe(!claimed);
  });

  it('opens the dialog from the application menu and stops listening on unmount', () => {
    const { fake, actions, view } = setup();
    fake.fireMenuAddChannel();
    expect(actions.onAddChannel).toHaveBeenCalledTimes(1);
    view.unmount();
    expect(fake.menuListeners()).toBe(0);
    fireEvent.keyDown(document.body, { key: 'n', ctrlKey: true });
    expect(actions.onAddChannel).toHaveBeenCalledTimes(1);
  });
});
