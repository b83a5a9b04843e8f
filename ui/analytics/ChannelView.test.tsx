import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { createFakeBridge, type FakeIpc } from '../foundation/bridge/testing';
import type { ChannelRecord } from '../foundation/types';
import { ChannelView } from './ChannelView';
import { mapPost } from './data/mapPost';

const HOUR = 3_600_000;
const channels: ChannelRecord[] = [
  { handle: '@alpha', name: 'Alpha', subs: 100, delta: '+0', unread: 0 },
  { handle: '@beta', name: 'Beta', subs: 200, delta: '+0', unread: 0 },
];
const rawPost = (id: number, hoursAgo = 1) => ({ id, published_at: new Date(Date.now() - hoursAgo * HOUR).toISOString(), text: `post ${id}`, views: 100 * id, forwards: 1, reactions: 2 });

let ipc: FakeIpc;
let bridge: ReturnType<typeof createFakeBridge>;
const settle = () => act(() => new Promise((r) => setTimeout(r, 5)));

function mount(props: Partial<Parameters<typeof ChannelView>[0]> = {}) {
  const handlers = { onAddChannel: vi.fn(), onRemoveChannel: vi.fn(), onUpdateChannel: vi.fn(), onSignOut: vi.fn() };
  const view = render(<ChannelView channels={channels} account={{ phone: '+100', apiId: '1', apiHash: 'h', authorized: true }} {...handlers} bridge={bridge.api} {...props} />);
  return { ...view, ...handlers };
}

beforeEach(() => {
  vi.stubGlobal('IntersectionObserver', class { observe() {} disconnect() {} });
  bridge = createFakeBridge();
  ipc = bridge.ipc;
  ipc.store.set('telegramAuth', { apiId: '1', apiHash: 'h', phone: '+100', authorized: true });
  ipc.engine = {
    cancel_background_scan: null,
    sync_push_channel_auto: null,
    content_topics: { status: 'success', profiles: {} },
    scan_channel: (args: Record<string, unknown>) => ({ posts: [rawPost(3), rawPost(2), rawPost(1, 30)], subscribers_count: 5000, channel_title: `Title of ${args.username}`, can_view_stats: false }),
    refresh_channel: { refreshed_posts: [], delta_posts: [rawPost(4)], subscribers_count: 5100 },
  };
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const commands = () => ipc.engineCalls().map((c) => c.command);

describe('channel view', () => {
  it('scans the first channel without cache and fills the header, key figures and feed', async () => {
    const { container, onUpdateChannel } = mount();
    await settle();
    expect(commands()).toEqual(expect.arrayContaining(['cancel_background_scan', 'scan_channel', 'sync_push_channel_auto']));
    expect(ipc.engineCalls().find((c) => c.command === 'scan_channel')!.args).toMatchObject({ username: 'alpha', offset_id: 0, api_id: '1' });
    expect(onUpdateChannel).toHaveBeenCalledWith('@alpha', { subs: 5000, name: 'Title of alpha' });
    expect(container.querySelector('[data-channel-name]')!.textContent).toBe('Alpha');
    expect(container.textContent).toContain('@alpha · 5,000 subscribers');
    expect(container.querySelector('[data-feed-count]')!.textContent).toBe('Posts feed · 3 / 3');
    expect(container.querySelector('[data-kpi="kpi.postsRanged"] [data-kpi-value]')!.textContent).toBe('3');
    expect((ipc.store.get('scan:@alpha') as { posts: unknown[] }).posts).toHaveLength(3);
  });

  it('merges background batches into the feed and the sidebar line', async () => {
    const { container } = mount();
    await settle();
    act(() => ipc.emit('telethon:progress', { type: 'background', handle: 'alpha', total_so_far: 200, cap: 5000, new_posts: [rawPost(99, 50)] }));
    await settle();
    expect(container.querySelector('[data-feed-count]')!.textContent).toBe('Posts feed · 4 / 4');
    expect(container.textContent).toContain('bg sync');
    act(() => ipc.emit('telethon:progress', { type: 'background_complete', handle: '@ALPHA' }));
    await settle();
    expect(container.textContent).not.toContain('bg sync');
  });

  it('writes background batches behind, and at once when the page goes away', async () => {
    const { container } = mount();
    await settle();
    act(() => ipc.emit('telethon:progress', { type: 'background', handle: 'alpha', total_so_far: 200, cap: 5000, new_posts: [rawPost(99, 50)] }));
    await settle();
    expect((ipc.store.get('scan:@alpha') as { posts: unknown[] }).posts).toHaveLength(3);
    window.dispatchEvent(new Event('pagehide'));
    expect((ipc.store.get('scan:@alpha') as { posts: unknown[] }).posts).toHaveLength(4);
    expect(container.querySelector('[data-feed-count]')!.textContent).toBe('Posts feed · 4 / 4');
  });

  it('shows a cache the root has read already in its first render, without reading it again', () => {
    const cache = { posts: [mapPost(rawPost(9), false)], stats: null, timestamp: Date.now() - 1000 };
    const get = vi.spyOn(bridge.api.store, 'get');
    const { container } = mount({ preloaded: { handle: '@alpha', read: Promise.resolve(cache), done: { cache } } });
    expect(container.querySelector('[data-feed-count]')!.textContent).toBe('Posts feed · 1 / 1');
    expect(get).not.toHaveBeenCalledWith('scan:@alpha');
  });

  it('shows a cached channel at once and refreshes it 800 ms later when it is over two hours old', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const old = { posts: [mapPost(rawPost(9), false)], stats: null, timestamp: Date.now() - 2 * HOUR - 1000 };
    ipc.store.set('scan:@alpha', old);
    const { container } = mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(10)));
    expect(container.querySelector('[data-feed-count]')!.textContent).toBe('Posts feed · 1 / 1');
    expect(commands()).not.toContain('scan_channel');
    await act(async () => void (await vi.advanceTimersByTimeAsync(700)));
    expect(commands()).not.toContain('refresh_channel');
    await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
    expect(ipc.engineCalls().find((c) => c.command === 'refresh_channel')!.args).toMatchObject({ username: 'alpha', since_id: 9 });
    await act(async () => void (await vi.advanceTimersByTimeAsync(10)));
    expect(container.querySelector('[data-feed-count]')!.textContent).toBe('Posts feed · 2 / 2');
  });

  it.each([
    ['Ctrl-click', 'scan_channel', { ctrlKey: true }],
    ['Shift-click', 'scan_channel', { shiftKey: true }],
    ['plain click', 'refresh_channel', {}],
  ])('a %s on Refresh with posts held runs %s', async (_name, command, modifiers) => {
    const { container } = mount();
    await settle();
    const before = commands().length;
    fireEvent.click(container.querySelector('[data-action="refresh"]')!, modifiers);
    await settle();
    expect(commands().slice(before).filter((c) => c === 'scan_channel' || c === 'refresh_channel')).toEqual([command]);
  });

  it('shows the classified banner when a scan fails, and retries with the click', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    ipc.engine.scan_channel = () => {
      throw new Error('CHANNEL_PRIVATE');
    };
    const { container } = mount();
    await settle();
    expect(container.querySelector('[data-banner="channelPrivate"]')).not.toBeNull();
    expect(logged.mock.calls[0][0]).toBe('Refresh failed:');
    ipc.engine.scan_channel = { posts: [rawPost(7)] };
    fireEvent.click(container.querySelector('[data-banner] button')!, { shiftKey: true });
    await settle();
    expect(container.querySelector('[data-banner]')).toBeNull();
    expect(container.querySelector('[data-feed-count]')!.textContent).toBe('Posts feed · 1 / 1');
  });

  it('opens a post in the drawer and closes it with Escape', async () => {
    const { container } = mount();
    await settle();
    fireEvent.click(container.querySelector('article[data-msg-id="2"]')!);
    expect(container.querySelector('[data-post-drawer]')!.textContent).toContain('Post #p2 · Alpha');
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(container.querySelector('[data-post-drawer]')).toBeNull();
  });

  it('reaches the shell through the bridge it was handed: the update notice, the CSV export and a post\'s link', async () => {
    const { container } = mount();
    await settle();
    act(() => ipc.emit('updater:downloaded', { version: '1.6.0' }));
    expect(container.textContent).toContain('Korvane 1.6.0 is ready to install');
    fireEvent.click(container.querySelector('[data-action="export"]')!);
    fireEvent.click(container.querySelector('article[data-msg-id="2"]')!);
    fireEvent.click(container.querySelector('[data-action="open-telegram"]')!);
    await settle();
    expect(ipc.calls.find((c) => c.cmd === 'export_csv')!.args).toMatchObject({ suggestedName: expect.stringMatching(/^alpha-posts-30d-/) });
    expect(ipc.calls.find((c) => c.cmd === 'open_external')!.args).toEqual({ url: 'https://t.me/alpha/2' });
  });

  it('removing the selected channel deletes its cache and shows the next one', async () => {
    const { container, onRemoveChannel, rerender } = mount();
    await settle();
    expect(ipc.store.has('scan:@alpha')).toBe(true);
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const row = container.querySelector('[data-testid="channel-row"][data-handle="@alpha"]');
    fireEvent.mouseEnter(row!);
    fireEvent.click(container.querySelector('[title="Remove @alpha"]')!);
    await settle();
    expect(ipc.store.has('scan:@alpha')).toBe(false);
    expect(onRemoveChannel).toHaveBeenCalledWith('@alpha');
    rerender(<ChannelView channels={[channels[1]]} account={null} onAddChannel={vi.fn()} onRemoveChannel={vi.fn()} onUpdateChannel={vi.fn()} onSignOut={vi.fn()} />);
    await settle();
    expect(container.querySelector('[data-channel-name]')!.textContent).toBe('Beta');
  });

  it('the Atlas button opens the atlas over the whole window with every channel; "‹" closes it', async () => {
    ipc.engine.content_atlas = { status: 'empty' };
    ipc.engine.ai_settings_get = { verified: false };
    const { container } = mount();
    await settle();
    fireEvent.click(container.querySelector('[data-action="atlas"]')!);
    await settle();
    expect(ipc.engineCalls().find((c) => c.command === 'content_atlas')!.args).toMatchObject({ handles: ['@alpha', '@beta'] });
    expect(container.querySelector('[data-atlas-error]')!.textContent).toBe('Нет постов для атласа — сначала отсканируйте каналы.');
    fireEvent.click(container.querySelector('button[title="Назад"]')!);
    expect(container.querySelector('[data-atlas-overlay]')).toBeNull();
  });

  it('Sources: a source is added through the Add-channel dialog filled in, a citing post opens in its channel\'s drawer', async () => {
    ipc.engine.channel_sources = { handle: '@alpha', range: '30d', posts: 3, sources: [{ key: '@newswire', handle: '@newswire', channel_id: '9', title: 'Newswire', forwards: 2, mentions: 0, posts: 2, share: 0.67, views: 300, tracked: false }], hidden: { forwards: 0, posts: 0, views: 0 } };
    ipc.engine.channel_cited_by = { handle: '@alpha', range: '30d', cited_by: [{ handle: '@beta', title: 'Beta', forwards: 1, mentions: 0, posts: 1, recent: [{ handle: '@beta', raw_id: 2, published_at: null, text: 'post 2' }] }] };
    const { container } = mount();
    await settle();
    fireEvent.click(container.querySelector('[data-action="sources"]')!);
    await settle();
    expect(ipc.engineCalls().find((c) => c.command === 'channel_sources')!.args).toMatchObject({ handle: '@alpha', range: '30d', api_id: '1' });
    fireEvent.click(container.querySelector('[data-add-source="@newswire"]')!);
    await settle();
    expect((container.querySelector('[data-testid="add-channel-handle"]') as HTMLInputElement).value).toBe('@newswire');
    // Esc closes the dialog and leaves the view open.
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    await settle();
    expect(container.querySelector('[data-sources-overlay]')).not.toBeNull();
    fireEvent.click(container.querySelector('[data-tab="citedBy"]')!);
    await settle();
    fireEvent.click(container.querySelector('[data-open-post="@beta/2"]')!);
    await settle();
    expect(container.querySelector('[data-sources-overlay]')).toBeNull();
    expect(container.querySelector('[data-channel-name]')!.textContent).toBe('Beta');
    expect(container.querySelector('[data-post-drawer]')!.textContent).toContain('Post #p2 · Beta');
  });

  it('a clicked alert notification opens that post of that channel, from the engine\'s archive when the feed lacks it', async () => {
    ipc.engine.get_post = (args: Record<string, unknown>) => ({ status: 'success', handle: '@beta', ...rawPost(Number(args.raw_id), 400), text: 'archived post' });
    const { container } = mount();
    await settle();
    act(() => ipc.emit('alert:open', { handle: 'BETA', raw_id: 3 }));
    await settle();
    expect(container.querySelector('[data-channel-name]')!.textContent).toBe('Beta');
    expect(container.querySelector('[data-post-drawer]')!.textContent).toContain('Post #p3 · Beta');
    act(() => ipc.emit('alert:open', { handle: '@beta', raw_id: 4242 }));
    await settle();
    expect(ipc.engineCalls().find((c) => c.command === 'get_post')!.args).toMatchObject({ handle: 'beta', raw_id: 4242 });
    expect(container.querySelector('[data-post-drawer]')!.textContent).toContain('archived post');
    // An alert of a channel no longer in the list changes nothing.
    act(() => ipc.emit('alert:open', { handle: '@gone', raw_id: 1 }));
    await settle();
    expect(container.querySelector('[data-channel-name]')!.textContent).toBe('Beta');
  });

  it('tells the truth while the engine is down and offers a restart of Korvane once restarts ran out', async () => {
    const onRelaunch = vi.fn();
    const { container, rerender } = mount({ onRelaunch });
    await settle();
    act(() => ipc.emit('telethon:progress', { type: 'background', handle: 'alpha', total_so_far: 200, cap: 5000, new_posts: [] }));
    const badge = () => container.querySelector('[data-testid="status-badge"]')!.textContent;
    const engineLine = () => container.querySelector('[data-testid="engine-status"]')!.textContent;
    const props = { channels, account: null, onAddChannel: vi.fn(), onRemoveChannel: vi.fn(), onUpdateChannel: vi.fn(), onSignOut: vi.fn(), onRelaunch };
    expect([badge(), engineLine(), container.querySelector('[data-engine-banner]')]).toEqual(['LIVE', 'connected', null]);
    expect(container.textContent).toContain('bg sync');

    rerender(<ChannelView {...props} engine={{ state: 'restarting', attempt: 1, max: 3, error: 'engine exited' }} />);
    await settle();
    expect([badge(), engineLine()]).toEqual(['DOWN', 'restarting 1/3']);
    expect(container.querySelector('[data-engine-banner="restarting"]')!.textContent).toContain('attempt 1 of 3');
    expect(container.querySelector('[data-testid="engine-relaunch"]')).toBeNull();
    expect(container.textContent).not.toContain('bg sync');

    rerender(<ChannelView {...props} engine={{ state: 'failed', attempt: 3, max: 3, error: null }} />);
    expect([badge(), engineLine()]).toEqual(['DOWN', 'stopped']);
    fireEvent.click(container.querySelector('[data-testid="engine-relaunch"]')!);
    expect(onRelaunch).toHaveBeenCalledTimes(1);

    rerender(<ChannelView {...props} engine={{ state: 'running', attempt: 0, max: 3, error: null }} />);
    expect([badge(), engineLine(), container.querySelector('[data-engine-banner]')]).toEqual(['LIVE', 'connected', null]);
  });

  it('shows a flood wait of the background pass in the sidebar line', async () => {
    const { container } = mount();
    await settle();
    act(() => ipc.emit('telethon:progress', { type: 'background', handle: 'alpha', total_so_far: 300, cap: 5000, new_posts: [], wait_seconds: 42 }));
    expect(container.querySelector('[data-testid="bg-sync"]')!.textContent).toContain('bg sync @alpha · 300/5,000 · waiting 42s');
    act(() => ipc.emit('telethon:progress', { type: 'background', handle: 'alpha', total_so_far: 400, cap: 5000, new_posts: [rawPost(98, 60)] }));
    expect(container.querySelector('[data-testid="bg-sync"]')!.textContent).not.toContain('wait');
  });
});
