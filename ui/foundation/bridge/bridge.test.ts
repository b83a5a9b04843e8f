import { createElectronAPI, mediaUrl, UPDATER_EVENTS } from './electronApi';
import { createFakeBridge, FakeIpc, flush } from './testing';

describe('electronAPI members send the right native command', () => {
  const { ipc, api } = createFakeBridge();
  ipc.commands.export_csv = () => ({ status: 'saved' });

  it.each([
    ['telethon.execute without args', () => api.telethon.execute('sync_status'), 'telethon_execute', { command: 'sync_status', args: {} }],
    ['telethon.execute with args', () => api.telethon.execute('auth_status', { api_id: '1' }), 'telethon_execute', { command: 'auth_status', args: { api_id: '1' } }],
    ['store.get', () => api.store.get('language'), 'store_get', { key: 'language' }],
    ['store.set', () => api.store.set('language', 'ru'), 'store_set', { key: 'language', value: 'ru' }],
    ['store.delete', () => api.store.delete('telegramAuth'), 'store_delete', { key: 'telegramAuth' }],
    ['updater.check', () => api.updater.check(), 'updater_check', undefined],
    ['updater.install', () => api.updater.install(), 'updater_install', undefined],
    ['updater.currentVersion', () => api.updater.currentVersion(), 'updater_current_version', undefined],
    ['sync.status', () => api.sync.status(), 'telethon_execute', { command: 'sync_status', args: {} }],
    ['sync.setConfig()', () => api.sync.setConfig(), 'telethon_execute', { command: 'sync_set_config', args: {} }],
    ['sync.setConfig(config)', () => api.sync.setConfig({ url: 'u' }), 'telethon_execute', { command: 'sync_set_config', args: { url: 'u' } }],
    ['sync.pushChannel', () => api.sync.pushChannel('@a'), 'telethon_execute', { command: 'sync_push_channel', args: { handle: '@a' } }],
    ['sync.pushChannelAuto', () => api.sync.pushChannelAuto('@a'), 'telethon_execute', { command: 'sync_push_channel_auto', args: { handle: '@a' } }],
    ['sync.pushAll', () => api.sync.pushAll(), 'telethon_execute', { command: 'sync_push_all', args: {} }],
    ['sync.startDrain', () => api.sync.startDrain(), 'telethon_execute', { command: 'sync_start_drain', args: {} }],
    ['sync.stopDrain', () => api.sync.stopDrain(), 'telethon_execute', { command: 'sync_stop_drain', args: {} }],
    ['ai.get', () => api.ai.get(), 'telethon_execute', { command: 'ai_settings_get', args: {} }],
    ['ai.verify', () => api.ai.verify('sk-1'), 'telethon_execute', { command: 'ai_settings_verify', args: { api_key: 'sk-1' } }],
    ['ai.clear', () => api.ai.clear(), 'telethon_execute', { command: 'ai_settings_clear', args: {} }],
    ['localApi.status', () => api.localApi.status(), 'telethon_execute', { command: 'local_api_status', args: {} }],
    ['localApi.configure()', () => api.localApi.configure(), 'telethon_execute', { command: 'local_api_configure', args: {} }],
    ['export.csv without content', () => api.export.csv({ suggestedName: 'a.csv' }), 'export_csv', { suggestedName: 'a.csv', content: '' }],
    ['export.csv without a name', () => api.export.csv({ content: 'x\n' }), 'export_csv', { suggestedName: null, content: 'x\n' }],
    ['openExternal', () => api.openExternal('https://t.me/a/1'), 'open_external', { url: 'https://t.me/a/1' }],
  ])('%s', async (_name, call, cmd, args) => {
    ipc.calls = [];
    ipc.engine = new Proxy({}, { has: () => true, get: () => ({}) });
    await call();
    expect(ipc.calls).toEqual([{ cmd, args }]);
  });

  it('passes a native failure through as the rejection', async () => {
    ipc.engine = {
      scan_channel: () => {
        throw new Error('FLOOD_WAIT_30');
      },
    };
    await expect(api.telethon.execute('scan_channel')).rejects.toThrow('FLOOD_WAIT_30');
  });
});

describe('event subscriptions', () => {
  it('delivers payloads until unsubscribed, after confirmation', async () => {
    const { ipc, api } = createFakeBridge();
    const seen: unknown[] = [];
    const off = api.telethon.onProgress((p) => seen.push(p));
    await flush();
    ipc.emit('telethon:progress', { type: 'scan', n: 1 });
    off();
    await flush();
    ipc.emit('telethon:progress', { type: 'scan', n: 2 });
    expect(seen).toEqual([{ type: 'scan', n: 1 }]);
    expect(ipc.listeners('telethon:progress')).toBe(0);
  });

  it('removes a registration that is confirmed after the unsubscribe', async () => {
    const { ipc, api } = createFakeBridge();
    ipc.holdConfirmations = true;
    const callback = vi.fn();
    const off = api.menu.onAddChannel(callback);
    off();
    off(); // a second call is harmless
    ipc.confirmAll();
    await flush();
    expect(ipc.listeners('menu:add-channel')).toBe(0);
    ipc.emit('menu:add-channel');
    expect(callback).not.toHaveBeenCalled();
  });

  it('calls the add-channel callback with no argument', async () => {
    const { ipc, api } = createFakeBridge();
    const callback = vi.fn();
    api.menu.onAddChannel(callback);
    await flush();
    ipc.emit('menu:add-channel', { ignored: true });
    expect(callback).toHaveBeenCalledTimes(1);
    expect(callback.mock.calls[0]).toEqual([]);
  });

  it('ignores a failed registration', async () => {
    const ipc = new FakeIpc();
    ipc.listen = () => Promise.reject(new Error('no'));
    const api = createElectronAPI(ipc, () => '');
    const off = api.telethon.onProgress(() => {});
    await flush();
    expect(() => off()).not.toThrow();
  });

  it('lets updater.on subscribe only to the six update events', async () => {
    const { ipc, api } = createFakeBridge();
    const outside = vi.fn();
    const offOutside = api.updater.on('telethon:progress', outside);
    const inside = vi.fn();
    for (const name of UPDATER_EVENTS) api.updater.on(name, inside);
    await flush();
    ipc.emit('telethon:progress', {});
    for (const name of UPDATER_EVENTS) ipc.emit(name, { name });
    expect(outside).not.toHaveBeenCalled();
    expect(ipc.listeners('telethon:progress')).toBe(0);
    expect(inside.mock.calls.map((c) => c[0].name)).toEqual([...UPDATER_EVENTS]);
    expect(() => offOutside()).not.toThrow();
  });
});

describe('mediaUrl', () => {
  it.each([
    ['/home/u/media', '', ''],
    ['', 'a/b.jpg', ''],
    ['/home/u/media', 'ch/1.jpg', 'korvane-file:///home/u/media/ch/1.jpg'],
    ['/home/u/media/', '/ch/1.jpg', 'korvane-file:///home/u/media/ch/1.jpg'],
    ['/home/my user/media', 'a #1?.jpg', 'korvane-file:///home/my%20user/media/a%20%231%3F.jpg'],
    ['/home/u/media', '../../.ssh/id_rsa', ''],
    ['/home/u/media', 'ch/..\\..\\x.jpg', ''],
    ['/home/u/media', 'ch/a..b.jpg', 'korvane-file:///home/u/media/ch/a..b.jpg'],
    ['/home/u/media', 'канал/фото.jpg', `korvane-file:///home/u/media/${encodeURIComponent('канал')}/${encodeURIComponent('фото.jpg')}`],
  ])('dir %j, path %j → %j', (dir, path, url) => {
    expect(mediaUrl(dir, path)).toBe(url);
  });
});

describe('installBridge', () => {
  beforeEach(() => {
    vi.resetModules();
    delete window.electronAPI;
    delete window.__KORVANE_IPC__;
  });

  it('installs electronAPI only after the media folder is known', async () => {
    const ipc = new FakeIpc();
    let answer!: (dir: string) => void;
    ipc.commands.get_media_dir = () => new Promise((resolve) => (answer = resolve));
    window.__KORVANE_IPC__ = ipc;
    const bridge = await import('./index');
    const installed = bridge.installBridge();
    await flush();
    expect(window.electronAPI).toBeUndefined();
    answer('/data/media');
    await installed;
    expect(bridge.getElectronAPI()).toBe(window.electronAPI);
    expect(bridge.mediaSrc('x.jpg')).toBe('korvane-file:///data/media/x.jpg');
    expect(window.electronAPI!.mediaSrc('x.jpg')).toBe('korvane-file:///data/media/x.jpg');
    await bridge.installBridge();
    expect(ipc.calls.filter((c) => c.cmd === 'get_media_dir')).toHaveLength(1);
  });

  it('installs with an empty media folder when the query fails', async () => {
    const ipc = new FakeIpc();
    ipc.commands.get_media_dir = () => {
      throw new Error('no folder');
    };
    window.__KORVANE_IPC__ = ipc;
    const bridge = await import('./index');
    await bridge.installBridge();
    expect(window.electronAPI).toBeDefined();
    expect(bridge.mediaSrc('x.jpg')).toBe('');
  });

  it('installs nothing outside the shell', async () => {
    const bridge = await import('./index');
    await bridge.installBridge();
    expect(bridge.getElectronAPI()).toBeUndefined();
  });
});
