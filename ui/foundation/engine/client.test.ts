import { createFakeBridge, flush } from '../bridge/testing';
import { createEngineClient, DEMO_RESULT } from './client';
import { ENGINE_COMMANDS } from './commands';

const CREDS = { apiId: '111', apiHash: 'hash111' };

function signedInBridge(auth: unknown = { ...CREDS, phone: '+100', authorized: true }) {
  const bridge = createFakeBridge();
  bridge.ipc.store.set('telegramAuth', auth);
  bridge.ipc.engine = new Proxy({}, { has: () => true, get: () => ({ ok: true }) });
  return bridge;
}

describe('engine client executor', () => {
  it('answers with the demo result and a warning outside the shell', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const client = createEngineClient(undefined);
    await expect(client.scanChannel('@a')).resolves.toEqual(DEMO_RESULT);
    expect(warn).toHaveBeenCalledWith('Telethon not available - running in demo mode');
    warn.mockRestore();
  });

  it('refuses to send without credentials', async () => {
    const { ipc, api } = createFakeBridge();
    const client = createEngineClient(api);
    await expect(client.previewChannel('@a')).rejects.toThrow('API credentials not configured');
    expect(ipc.engineCalls()).toEqual([]);
  });

  it('adds the stored credentials, even to a call made before the store answered', async () => {
    const { ipc, api } = signedInBridge();
    const client = createEngineClient(api);
    await client.scanChannel('@name');
    expect(ipc.engineCalls()).toEqual([
      { command: 'scan_channel', args: { username: 'name', offset_id: 0, api_id: '111', api_hash: 'hash111' } },
    ]);
    expect(client.credentials).toEqual({ ...CREDS, phone: '+100' });
    expect(client.isConnected).toBe(true);
  });

  it('keeps explicit credentials over the stored ones', async () => {
    const { ipc, api } = signedInBridge();
    const client = createEngineClient(api);
    await client.execute('auth_status', { api_id: '999', api_hash: 'other' });
    expect(ipc.engineCalls()[0].args).toMatchObject({ api_id: '999', api_hash: 'other' });
  });

  it('passes engine failures through unchanged', async () => {
    const { ipc, api } = signedInBridge();
    ipc.engine = {
      refresh_channel: () => {
        throw new Error('CHANNEL_PRIVATE: no access');
      },
    };
    await expect(createEngineClient(api).refreshChannel('@a')).rejects.toThrow('CHANNEL_PRIVATE: no access');
  });

  it.each([
    ['previewChannel', (c: any) => c.previewChannel('@Name'), 'preview_channel', { username: 'Name' }],
    ['only the first "@" is stripped', (c: any) => c.previewChannel('@@odd'), 'preview_channel', { username: '@odd' }],
    ['refreshChannel bare', (c: any) => c.refreshChannel('@a'), 'refresh_channel', { username: 'a' }],
    ['refreshChannel with options', (c: any) => c.refreshChannel('@a', { sinceId: 0, ids: [5, 6] }), 'refresh_channel', { username: 'a', since_id: 0, ids: [5, 6] }],
    ['getMessageStats without handle', (c: any) => c.getMessageStats(null, '42'), 'get_message_stats', { username: '', msg_id: 42 }],
    ['getMessageStats', (c: any) => c.getMessageStats('@a', 7), 'get_message_stats', { username: 'a', msg_id: 7 }],
    ['contentTopics without handles', (c: any) => c.contentTopics(undefined), 'content_topics', { handles: [] }],
    ['contentAtlas', (c: any) => c.contentAtlas(['@a', 5]), 'content_atlas', { handles: ['@a', '5'] }],
    ['contentSearch', (c: any) => c.contentSearch({ query: 'q', byHandle: '@a', byRawId: 3, k: 8, hyde: true }), 'content_search', { query: 'q', by_handle: '@a', by_raw_id: 3, k: 8, hyde: true }],
    ['getPost without handle', (c: any) => c.getPost(undefined, 9), 'get_post', { handle: '', raw_id: 9 }],
    ['getPost', (c: any) => c.getPost('@a', 9), 'get_post', { handle: 'a', raw_id: 9 }],
    ['authResend', (c: any) => c.authResend(), 'auth_resend', {}],
  ])('%s', async (_name, call, command, args) => {
    const { ipc, api } = signedInBridge();
    await call(createEngineClient(api));
    expect(ipc.engineCalls()).toEqual([{ command, args: { ...args, api_id: '111', api_hash: 'hash111' } }]);
  });
});

describe('sign-in bookkeeping', () => {
  it('records the account after an authorized code, not after a password request', async () => {
    const { ipc, api } = createFakeBridge();
    let answer = { status: 'password_required' };
    ipc.engine = { auth_start: { status: 'code_sent' }, auth_code: () => answer, auth_password: { status: 'authorized' } };
    const client = createEngineClient(api);
    await client.authStart('1', 'h', '+7000');
    await client.authCode('12345');
    expect(ipc.engineCalls()[1]).toEqual({ command: 'auth_code', args: { phone: '+7000', code: '12345', password: null, api_id: '1', api_hash: 'h' } });
    expect(client.isConnected).toBe(false);
    expect(ipc.store.has('telegramAuth')).toBe(false);

    await client.authPassword('secret');
    await flush();
    expect(client.isConnected).toBe(true);
    expect(ipc.store.get('telegramAuth')).toEqual({ apiId: '1', apiHash: 'h', phone: '+7000', authorized: true });

    answer = { status: 'authorized' };
    const again = createEngineClient(api);
    await again.authStart('2', 'h2', '+7001');
    await again.authCode('12345');
    await flush();
    expect(ipc.store.get('telegramAuth')).toEqual({ apiId: '2', apiHash: 'h2', phone: '+7001', authorized: true });
  });

  it('records the phone the QR sign-in reports', async () => {
    const { ipc, api } = createFakeBridge();
    ipc.engine = { auth_qr_start: { url: 'tg://login?token=x' }, auth_qr_poll: { status: 'authorized', user: { phone: '+7002' } } };
    const client = createEngineClient(api);
    await client.authQrStart('3', 'h3');
    expect(client.credentials).toEqual({ apiId: '3', apiHash: 'h3' });
    await client.authQrPoll('3', 'h3');
    await flush();
    expect(client.isConnected).toBe(true);
    expect(ipc.store.get('telegramAuth')).toEqual({ apiId: '3', apiHash: 'h3', phone: '+7002', authorized: true });
  });

  it('swallows a failed QR cancel', async () => {
    const { ipc, api } = createFakeBridge();
    ipc.engine = {
      auth_qr_cancel: () => {
        throw new Error('gone');
      },
    };
    await expect(createEngineClient(api).authQrCancel('1', 'h')).resolves.toBeUndefined();
  });

  it('does not let a slow stored-account read undo a fresh sign-in start', async () => {
    const { ipc, api } = signedInBridge();
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    ipc.commands.store_get = async () => {
      await gate;
      return { apiId: 'old', apiHash: 'old', phone: '+1', authorized: true };
    };
    const client = createEngineClient(api);
    const sent = client.authStart('new', 'newhash', '+2');
    release();
    await sent;
    expect(client.credentials).toEqual({ apiId: 'new', apiHash: 'newhash', phone: '+2' });
    expect(client.isConnected).toBe(false);
  });

  it('signs out locally without calling the engine', async () => {
    const { ipc, api } = signedInBridge();
    const client = createEngineClient(api);
    await client.ready;
    client.signOut();
    await flush();
    expect(client.credentials).toBeNull();
    expect(client.isConnected).toBe(false);
    expect(ipc.store.has('telegramAuth')).toBe(false);
    expect(ipc.engineCalls()).toEqual([]);
    await expect(client.previewChannel('@a')).rejects.toThrow('API credentials not configured');
  });

  it.each([
    ['a record without apiHash', { apiId: '1', phone: '+1', authorized: true }],
    ['a demo record', { phone: '+1', demo: true, authorized: true }],
    ['nothing', null],
  ])('starts empty from %s', async (_name, auth) => {
    const { api } = signedInBridge(auth);
    const client = createEngineClient(api);
    await client.ready;
    expect(client.credentials).toBeNull();
    expect(client.isConnected).toBe(false);
  });

  it('logs a failed account read and starts empty', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { ipc, api } = createFakeBridge();
    ipc.commands.store_get = () => {
      throw new Error('store down');
    };
    const client = createEngineClient(api);
    await client.ready;
    expect(error).toHaveBeenCalledWith('Failed to load credentials:', expect.any(Error));
    expect(client.credentials).toBeNull();
    error.mockRestore();
  });
});

describe('progress', () => {
  it('keeps the latest notice per client, clears it on scan, and stops after dispose', async () => {
    const { ipc, api } = signedInBridge();
    const a = createEngineClient(api);
    const b = createEngineClient(api);
    await flush();
    ipc.emit('telethon:progress', { type: 'scan', current: 1 });
    expect(a.progress).toEqual({ type: 'scan', current: 1 });
    expect(b.progress).toEqual({ type: 'scan', current: 1 });

    const scan = a.scanChannel('@a');
    expect(a.progress).toBeNull();
    await scan;

    b.dispose();
    await flush();
    ipc.emit('telethon:progress', { type: 'scan', current: 2 });
    expect(a.progress).toEqual({ type: 'scan', current: 2 });
    expect(b.progress).toEqual({ type: 'scan', current: 1 });
  });
});

describe('command table', () => {
  it.each([
    ['a name outside the table is refused unsent', 'no_such_command', {}, null],
    ['an inherited name is not a command', 'constructor', {}, null],
    ['a command without credentials goes as given', 'cancel_background_scan', {}, {}],
    ['a sync command goes as given', 'sync_push_channel_auto', { handle: '@a' }, { handle: '@a' }],
    ['a Telegram command gets the credentials', 'auth_status', {}, { api_id: '111', api_hash: 'hash111' }],
  ])('%s', async (_name, command, args, sent) => {
    const { ipc, api } = signedInBridge();
    const client = createEngineClient(api);
    const call = client.execute(command as never, args);
    if (sent === null) {
      await expect(call).rejects.toThrow(`unknown command: ${command}`);
      expect(ipc.engineCalls()).toEqual([]);
    } else {
      await call;
      expect(ipc.engineCalls()).toEqual([{ command, args: sent }]);
    }
  });

  it('lists every engine command with both flags', () => {
    for (const [name, rule] of Object.entries(ENGINE_COMMANDS)) {
      expect([name, typeof rule.credentials, typeof rule.session]).toEqual([name, 'boolean', 'boolean']);
    }
    // Commands that need an account also need the app's credentials.
    expect(Object.entries(ENGINE_COMMANDS).filter(([, r]) => r.session && !r.credentials)).toEqual([]);
  });
});
