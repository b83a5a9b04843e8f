import { render, screen } from '@testing-library/preact';
import { act } from 'preact/test-utils';
import { createFakeBridge, flush } from '../bridge/testing';
import type { EngineClient } from './client';
import type { ProgressNotice } from './commands';

/** The `done` count of an atlas progress notice, or "-". */
const doneOf = (p: ProgressNotice | null) => (p?.type === 'atlas_progress' ? p.done : '-');
import { createEngineConnection, EngineProvider, useEngineClient } from './useEngineClient';

function Probe({ api }: { api: any }) {
  const client = useEngineClient(api);
  return (
    <span data-testid="probe">
      {client.isConnected ? 'connected' : 'offline'} {doneOf(client.progress)}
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

    await act(() => ipc.emit('telethon:progress', { type: 'atlas_progress', done: 4, total: 9 }));
    expect(screen.getByTestId('probe').textContent).toBe('connected 4');

    expect(ipc.listeners('telethon:progress')).toBe(1);
    unmount();
    await flush();
    expect(ipc.listeners('telethon:progress')).toBe(0);
  });
});

describe('the root engine connection', () => {
  it('gives each screen its own view over one progress subscription', async () => {
    const { ipc, api } = createFakeBridge();
    ipc.store.set('telegramAuth', { apiId: '1', apiHash: 'h', authorized: true });
    ipc.engine = { scan_channel: { posts: [] } };
    const connection = createEngineConnection(api);
    const seen: Record<string, EngineClient> = {};
    function Screen({ name }: { name: string }) {
      seen[name] = useEngineClient();
      return <span data-testid={name}>{doneOf(seen[name].progress)}</span>;
    }
    const view = render(
      <EngineProvider connection={connection}>
        <Screen name="a" />
        <Screen name="b" />
      </EngineProvider>,
    );
    await act(flush);
    expect(ipc.listeners('telethon:progress')).toBe(1);
    await act(() => ipc.emit('telethon:progress', { type: 'atlas_progress', done: 7, total: 9 }));
    expect([screen.getByTestId('a').textContent, screen.getByTestId('b').textContent]).toEqual(['7', '7']);
    // A scan clears the notice of the screen that started it only.
    await act(async () => void (await seen.a.scanChannel('@x')));
    expect([screen.getByTestId('a').textContent, screen.getByTestId('b').textContent]).toEqual(['-', '7']);
    expect(ipc.engineCalls()[0].args).toMatchObject({ api_id: '1', api_hash: 'h' });
    view.unmount();
    connection.close();
    await flush();
    expect(ipc.listeners('telethon:progress')).toBe(0);
  });
});
