import { fireEvent, render, screen } from '@testing-library/preact';
import { act } from 'preact/test-utils';
import { createFakeBridge, flush } from '../bridge/testing';
import { UpdateBanner } from './UpdateBanner';

async function mounted() {
  const bridge = createFakeBridge();
  const view = render(<UpdateBanner api={bridge.api} />);
  await act(flush);
  const emit = (event: string, payload?: unknown) => act(() => bridge.ipc.emit(event, payload));
  return { ...bridge, ...view, emit };
}

describe('UpdateBanner', () => {
  it('appears on a download, follows the latest version and comes back after closing', async () => {
    const { container, emit } = await mounted();
    expect(container.innerHTML).toBe('');

    await emit('updater:downloaded', { version: '1.6.0' });
    expect(screen.getByText('Korvane 1.6.0 is ready to install')).toBeTruthy();
    expect(screen.getByText('UPDATE READY')).toBeTruthy();

    await emit('updater:downloaded', { version: '1.6.1' });
    expect(screen.getByText('Korvane 1.6.1 is ready to install')).toBeTruthy();
    expect(container.querySelectorAll('[data-update-banner]')).toHaveLength(1);

    fireEvent.click(screen.getByText('×'));
    await act(flush);
    expect(container.innerHTML).toBe('');
    await emit('updater:downloaded', { version: '1.6.1' });
    expect(screen.getByText('Korvane 1.6.1 is ready to install')).toBeTruthy();
  });

  it('ignores the other update events', async () => {
    const { container, emit } = await mounted();
    for (const name of ['updater:checking', 'updater:available', 'updater:none', 'updater:progress', 'updater:error']) {
      await emit(name, { version: '9.9.9', message: 'x' });
    }
    expect(container.innerHTML).toBe('');
  });

  it('installs on "Restart Now" and stays when the install fails', async () => {
    const { ipc, emit } = await mounted();
    ipc.commands.updater_install = () => {
      throw new Error('signature mismatch');
    };
    await emit('updater:downloaded', { version: '1.6.0' });
    fireEvent.click(screen.getByText('Restart Now'));
    await act(flush);
    expect(ipc.calls.filter((c) => c.cmd === 'updater_install')).toHaveLength(1);
    expect(screen.getByText('Korvane 1.6.0 is ready to install')).toBeTruthy();
  });

  it('stops listening when it goes away', async () => {
    const { ipc, unmount } = await mounted();
    expect(ipc.listeners('updater:downloaded')).toBe(1);
    unmount();
    await flush();
    expect(ipc.listeners('updater:downloaded')).toBe(0);
  });

  it('never appears without a native shell', () => {
    const { container } = render(<UpdateBanner api={undefined} />);
    expect(container.innerHTML).toBe('');
  });
});
