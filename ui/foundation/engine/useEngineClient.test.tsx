import { render, screen } from '@testing-library/preact';
import { act } from 'preact/test-utils';
import { createFakeBridge, flush } from '../bridge/testing';
import { useEngineClient } from './useEngineClient';

function Probe({ api }: { api: any }) {
  const client = useEngineClient(api);
  return (
    <span data-testid="probe">
      {client.isConnected ? 'connected' : 'offline'} {client.progress?.current ?? '-'}
    </span>
  );
}

describe('useEngineClient', () => {
  it('re-renders on account and progress changes and unsubscribes on unmount', async () => {
    const { ipc, api } = createFakeBridge();
    ipc.store.set('telegramAuth', { apiId: '1', apiHash: 'h', authorized: true });
    const { unmount } = render(<Probe api={api} />);
    await act(flush);
    expect(screen.getByTestId('probe').textContent).toBe('connected -');

    await act(() => ipc.emit('telethon:progress', { current: 4 }));
    expect(screen.getByTestId('probe').textContent).toBe('connected 4');

    expect(ipc.listeners('telethon:progress')).toBe(1);
    unmount();
    await flush();
    expect(ipc.listeners('telethon:progress')).toBe(0);
  });
});
