import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeApi, installFakeApi, removeFakeApi } from '../foundation/bridge/testing';
import { App } from './App';
import { checkSession, releaseNotesDue } from './session';
import { compareVersions } from './version';
import { setLang } from '../i18n';
import type { ChannelViewProps } from '../analytics/ChannelView';

// The channel view is a screen of its own; here it only needs to show what it
// was handed and call back into the root.
const handed = vi.hoisted(() => ({ bridge: undefined as unknown, preloaded: undefined as ChannelViewProps['preloaded'], renders: 0 }));
vi.mock('../analytics/ChannelView', () => ({
  ChannelView: ({ channels, onRemoveChannel, onSignOut, onOpenSettings, engine, listUnsaved, bridge, preloaded }: ChannelViewProps) => {
    handed.bridge = bridge;
    handed.renders++;
    // The root lets go of the read once the view has taken it; keep what was taken.
    if (preloaded) handed.preloaded = preloaded;
    return (
      <div data-testid="channel-view" data-handles={channels.map((c) => c.handle).join(' ')} data-engine={engine?.state} data-unsaved={String(listUnsaved)}>
        {channels.map((c) => (
          <button key={c.handle} onClick={() => onRemoveChannel(c.handle)}>{`remove ${c.handle}`}</button>
        ))}
        <button onClick={onSignOut}>sign out</button>
        <button onClick={onOpenSettings}>gear</button>
      </div>
    );
  },
}));

afterEach(() => {
  cleanup();
  handed.preloaded = undefined;
  removeFakeApi();
  setLang('en');
  vi.restoreAllMocks();
});

const ACCOUNT = { apiId: '111', apiHash: 'hash', phone: '+1 555', authorized: true };

describe('compareVersions', () => {
  it.each([
    ['1.5.2', '1.5', 1],
    ['1.10.0', '1.9.9', 1],
    ['1.5', '1.5.0', 0],
    ['1.5.1', '1.5.2', -1],
    ['1.x.3', '1.0.3', 0],
    ['2', '10', -1],
    ['', '0.0', 0],
  ])('%s vs %s → %d', (a, b, sign) => {
    expect(compareVersions(a, b)).toBe(sign);
  });
});

describe('checkSession', () => {
  it.each([
    ['no record', undefined],
    ['demo record', { phone: '+7', demo: true, authorized: true }],
    ['no apiHash', { apiId: '1', phone: '+1', authorized: true }],
    ['not authorized', { ...ACCOUNT, authorized: false }],
  ])('%s: signed out without asking the engine', async (_label, stored) => {
    const fake = installFakeApi({ store: stored ? { telegramAuth: stored } : {} });
    expect(await checkSession(fake.api)).toEqual({ signedIn: false, account: null });
    expect(fake.calls).toEqual([]);
  });

  it('keeps the account the engine confirms', async () => {
    const fake = installFakeApi({ store: { telegramAuth: ACCOUNT }, engine: () => ({ status: 'authorized' }) });
    expect(await checkSession(fake.api)).toEqual({ signedIn: true, account: ACCOUNT });
    expect(fake.calls).toEqual([{ command: 'auth_status', args: { api_id: '111', api_hash: 'hash' } }]);
  });

  it('trusts the saved session when the engine cannot answer, and says the check is unfinished', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = installFakeApi({ store: { telegramAuth: ACCOUNT }, engine: () => Promise.reject(new Error('store unavailable: database is locked')) });
    expect(await checkSession(fake.api)).toEqual({ signedIn: true, account: ACCOUNT, unavailable: 'store unavailable: database is locked' });
    expect(error).toHaveBeenCalledWith('Telethon auth check failed:', 'store unavailable: database is locked');
    expect(fake.commands()).toEqual(['auth_status']);
    expect(fake.store.get('telegramAuth')).toEqual(ACCOUNT);
  });

  it.each([
    ['"unauthorized"', { status: 'unauthorized' }, false],
    ['another status', { status: 'signed_out_somewhere' }, true],
    ['nothing', null, true],
  ])('answered %s: signed out on both sides only for a real "unauthorized"', async (_label, answer, kept) => {
    const fake = installFakeApi({ store: { telegramAuth: ACCOUNT }, engine: (c) => (c === 'auth_status' ? answer : Promise.reject(new Error('x'))) });
    expect(await checkSession(fake.api)).toEqual(kept ? { signedIn: true, account: ACCOUNT } : { signedIn: false, account: null });
    expect(fake.commands()).toEqual(kept ? ['auth_status'] : ['auth_status', 'sign_out']);
    expect(fake.store.has('telegramAuth')).toBe(kept);
  });

  it('runs the start-up preparation while the engine is asked, and a failing one does not change the answer', async () => {
    const seen: string[] = [];
    let answer!: (v: unknown) => void;
    const fake = installFakeApi({ store: { telegramAuth: ACCOUNT }, engine: () => new Promise((r) => (answer = r)) });
    const checked = checkSession(fake.api, () => seen.push(`prepared after ${fake.commands().join()}`));
    await waitFor(() => expect(seen).toEqual(['prepared after auth_status']));
    answer({ status: 'authorized' });
    expect(await checked).toEqual({ signedIn: true, account: ACCOUNT });

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failing = installFakeApi({ store: { telegramAuth: ACCOUNT }, engine: () => ({ status: 'authorized' }) });
    const prepare = () => {
      throw new Error('no fonts');
    };
    expect(await checkSession(failing.api, prepare)).toEqual({ signedIn: true, account: ACCOUNT });
    expect(error).toHaveBeenCalledWith('Start-up preparation failed:', 'no fonts');

    // Nothing to check, nothing to prepare for.
    const unused = vi.fn();
    expect(await checkSession(installFakeApi().api, unused)).toEqual({ signedIn: false, account: null });
    expect(unused).not.toHaveBeenCalled();
  });

  it('reports a failed store read as a boot failure: signed out for now, the check unfinished', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = installFakeApi();
    fake.api.store.get = () => Promise.reject(new Error('no store'));
    expect(await checkSession(fake.api)).toEqual({ signedIn: false, account: null, unavailable: 'no store' });
    expect(error).toHaveBeenCalledWith('Auth boot failed (backend unavailable):', 'no store');
  });
});

describe('releaseNotesDue', () => {
  it.each([
    [undefined, false, '1.5.2'],
    ['', false, '1.5.2'],
    ['1.5.1', true, '1.5.1'],
    ['1.5.2', false, '1.5.2'],
    ['1.6', false, '1.6'],
  ])('stored %j → shown %s, stored afterwards %j', async (seen, shown, after) => {
    const fake = installFakeApi({ store: seen === undefined ? {} : { lastSeenVersion: seen } });
    expect(await releaseNotesDue(fake.api)).toBe(shown);
    expect(fake.store.get('lastSeenVersion')).toBe(after);
  });
});

describe('App', () => {
  // A lock held on the engine's database while the window starts: the store
  // read or the session check fails for a while, then answers.
  it.each([
    ['the store cannot be read', 'store', { status: 'authorized' }, 'channel-view'],
    ['the engine answers the session check with an error', 'engine', { status: 'authorized' }, 'channel-view'],
    ['the engine later answers a real "unauthorized"', 'engine', { status: 'unauthorized' }, 'login'],
  ])('when %s at start-up, the session is asked again instead of signed out', async (_label, failing, later, screenId) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const channels = [{ handle: '@a', name: 'A', subs: 1, delta: '+0', unread: 0 }];
    const locked = new Error('store unavailable: database is locked');
    let failures = 2;
    const fails = () => failures > 0 && failures-- > 0;
    let answered = 0;
    const answer = () => (answered++, later);
    const fake = createFakeApi({
      store: { language: 'en', lastSeenVersion: '1.5.2', telegramAuth: ACCOUNT, channels },
      engine: (c) => (c !== 'auth_status' ? null : failing === 'engine' && fails() ? Promise.reject(locked) : answer()),
    });
    const get = fake.api.store.get.bind(fake.api.store);
    fake.api.store.get = (key: string) => (key === 'telegramAuth' && failing === 'store' && fails() ? Promise.reject(locked) : get(key));
    render(<App api={fake.api} sessionRecheckMs={20} />);
    await waitFor(() => expect(answered).toBe(1), { timeout: 3000 });
    expect(failures).toBe(0);
    await screen.findByTestId(screenId, {}, { timeout: 3000 });
    // Once answered, the session is not asked again.
    const asked = fake.commands().filter((c) => c === 'auth_status').length;
    await act(async () => void (await new Promise((r) => setTimeout(r, 200))));
    expect(fake.commands().filter((c) => c === 'auth_status').length).toBe(asked);
    expect(answered).toBe(1);
    const signedOut = screenId === 'login';
    expect(fake.commands().filter((c) => c === 'sign_out')).toEqual(signedOut ? ['sign_out'] : []);
    expect(fake.store.has('telegramAuth')).toBe(!signedOut);
  });

  it('on a first start shows the picker, then the login screen, and records the version silently', async () => {
    const fake = installFakeApi();
    render(<App />);
    await screen.findByText('Choose language · Выберите язык');
    expect(fake.store.get('lastSeenVersion')).toBe('1.5.2');
    fireEvent.click(screen.getByText('Русский'));
    await screen.findByTestId('login');
    expect(fake.store.get('language')).toBe('ru');
    expect(screen.getByTestId('login-step-label').textContent).toBe('Шаг 1 из 4');
    expect(screen.queryByTestId('whats-new')).toBeNull();
  });

  it('hands its own bridge down: the picker, the login step, the channel view and the menu entry use it without a page global', async () => {
    const fake = createFakeApi();
    render(<App api={fake.api} />);
    fireEvent.click(await screen.findByText('English'));
    await screen.findByTestId('login');
    expect(fake.store.get('language')).toBe('en');
    fireEvent.input(screen.getByTestId('api-id'), { target: { value: '111' } });
    fireEvent.input(screen.getByTestId('api-hash'), { target: { value: 'hash' } });
    fireEvent.click(screen.getByTestId('login-continue'));
    await waitFor(() => expect(fake.store.get('telegramApi')).toEqual({ apiId: '111', apiHash: 'hash' }));
    fireEvent.click(screen.getByTestId('skip-demo'));
    await screen.findByTestId('channel-view');
    expect(handed.bridge).toBe(fake.api);
    expect(fake.menuListeners()).toBe(1);
  });

  it('shows What\'s new over the login screen after an upgrade; closing it stores the version', async () => {
    const fake = installFakeApi({ store: { language: 'en', lastSeenVersion: '1.5.1' } });
    render(<App />);
    await screen.findByTestId('login');
    const dialog = await screen.findByTestId('whats-new');
    expect(dialog.textContent).toContain("What's new · v1.5.2");
    expect(dialog.textContent).toContain('Windows installer now available');
    fireEvent.click(dialog);
    expect(screen.queryByTestId('whats-new')).not.toBeNull();
    fireEvent.click(screen.getByTestId('whats-new-overlay'));
    expect(screen.queryByTestId('whats-new')).toBeNull();
    await waitFor(() => expect(fake.store.get('lastSeenVersion')).toBe('1.5.2'));
  });

  it('goes from the demo sign-in to the channel view with the sample channels, without storing them', async () => {
    const fake = installFakeApi({ store: { language: 'en', lastSeenVersion: '1.5.2' } });
    render(<App />);
    fireEvent.click(await screen.findByTestId('skip-demo'));
    const view = await screen.findByTestId('channel-view');
    expect(view.dataset.handles).toBe('@techpulse_daily @tehnoblog_ru');
    expect(fake.store.get('telegramAuth')).toEqual({ phone: '+7 912 345 67 89', demo: true, authorized: true });
    expect(fake.store.has('channels')).toBe(false);
    fireEvent.click(screen.getByText('sign out'));
    await screen.findByTestId('login');
    expect(fake.calls).toEqual([]);
  });

  it('removing the last channel shows onboarding; adding there brings the channel view back', async () => {
    const fake = installFakeApi({
      store: {
        language: 'en',
        lastSeenVersion: '1.5.2',
        telegramAuth: ACCOUNT,
        channels: [{ handle: '@only', name: 'Only', subs: 1, delta: '+0', unread: 0 }],
      },
      engine: (c) => (c === 'auth_status' ? { status: 'authorized' } : { status: 'success', handle: '@Tech_Digest', name: 'Tech Digest', subs: 5 }),
    });
    render(<App />);
    expect((await screen.findByTestId('channel-view')).dataset.handles).toBe('@only');
    fireEvent.click(screen.getByText('remove @only'));
    await screen.findByTestId('onboarding');
    expect(fake.store.get('channels')).toEqual([]);
    fireEvent.input(screen.getByTestId('onboarding-handle'), { target: { value: 't.me/s/Tech_Digest' } });
    fireEvent.click(screen.getByTestId('onboarding-add'));
    expect((await screen.findByTestId('channel-view')).dataset.handles).toBe('@tech_digest');
    expect(fake.store.get('channels')).toEqual([{ handle: '@tech_digest', name: 'Tech Digest', subs: 5, delta: '+0', unread: 0 }]);
  });

  it('reads the first channel\'s post cache while the session is checked and hands that read to the channel view', async () => {
    let authorize: (answer: unknown) => void = () => undefined;
    const cache = { posts: [{ rawId: 1 }], stats: null, timestamp: 5 };
    const channels = [{ handle: '@a', name: 'A', subs: 1, delta: '+0', unread: 0 }, { handle: '@b', name: 'B', subs: 1, delta: '+0', unread: 0 }];
    const fake = createFakeApi({
      store: { language: 'en', lastSeenVersion: '1.5.2', telegramAuth: ACCOUNT, channels, 'scan:@a': cache },
      engine: (c) => (c === 'auth_status' ? new Promise((resolve) => (authorize = resolve)) : null),
    });
    const get = vi.spyOn(fake.api.store, 'get');
    render(<App api={fake.api} />);
    await waitFor(() => expect(get).toHaveBeenCalledWith('scan:@a'));
    expect(screen.queryByTestId('channel-view')).toBeNull();
    expect(get).not.toHaveBeenCalledWith('scan:@b');
    handed.renders = 0;
    authorize({ status: 'authorized' });
    await screen.findByTestId('channel-view');
    expect(handed.preloaded?.handle).toBe('@a');
    await expect(handed.preloaded?.read).resolves.toEqual(cache);
    // Letting go of the read does not draw the whole view a second time.
    await act(async () => void (await new Promise((r) => setTimeout(r, 50))));
    expect(handed.renders).toBe(1);
  });

  it('remembers the faces the channel view shows once it has settled, and lays them out while the next start checks the session', async () => {
    localStorage.clear();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const channels = [{ handle: '@a', name: 'A', subs: 1, delta: '+0', unread: 0 }];
      const store = { language: 'en', lastSeenVersion: '1.5.2', telegramAuth: ACCOUNT, channels };
      const first = render(<App api={createFakeApi({ store, engine: () => ({ status: 'authorized' }) }).api} />);
      await screen.findByTestId('channel-view');
      // The faces are taken a few seconds after the view first shows.
      const stored = () => JSON.parse(localStorage.getItem('korvane.textFaces') ?? 'null');
      expect(stored()).toBeNull();
      for (let i = 0; i < 20 && !stored(); i++) await act(async () => void (await vi.advanceTimersByTimeAsync(500)));
      expect(stored()?.[0]?.text).toContain('@');
      first.unmount();

      let authorize: (answer: unknown) => void = () => undefined;
      const laidOut: string[] = [];
      const observer = new MutationObserver((records) =>
        records.forEach((r) => r.addedNodes.forEach((n) => (n as Element).getAttribute?.('aria-hidden') && laidOut.push(n.textContent ?? ''))),
      );
      observer.observe(document.body, { childList: true });
      render(<App api={createFakeApi({ store, engine: () => new Promise((resolve) => (authorize = resolve)) }).api} />);
      await waitFor(() => expect(laidOut.join()).toContain('@'));
      expect(screen.queryByTestId('channel-view')).toBeNull();
      authorize({ status: 'authorized' });
      await screen.findByTestId('channel-view');
      observer.disconnect();
    } finally {
      vi.useRealTimers();
      localStorage.clear();
    }
  });

  it('signs a real account out of the engine and forgets it, keeping the channel list', async () => {
    const channels = [{ handle: '@a', name: 'A', subs: 1, delta: '+0', unread: 0 }];
    const fake = installFakeApi({
      store: { language: 'en', lastSeenVersion: '1.5.2', telegramAuth: ACCOUNT, channels },
      engine: (c) => (c === 'auth_status' ? { status: 'authorized' } : null),
    });
    render(<App />);
    await screen.findByTestId('channel-view');
    fireEvent.click(screen.getByText('sign out'));
    await screen.findByTestId('login');
    await waitFor(() => expect(fake.store.has('telegramAuth')).toBe(false));
    expect(fake.calls[1]).toEqual({ command: 'sign_out', args: { api_id: '111', api_hash: 'hash' } });
    expect(fake.store.get('channels')).toEqual(channels);
  });

  it('opens Settings with Ctrl+"," and the gear, closes them on Esc, and signs out from them', async () => {
    installFakeApi({
      store: { language: 'en', lastSeenVersion: '1.5.2', telegramAuth: ACCOUNT, channels: [{ handle: '@a', name: 'A', subs: 1, delta: '+0', unread: 0 }] },
      engine: (c) => (c === 'auth_status' ? { status: 'authorized' } : null),
    });
    render(<App />);
    await screen.findByTestId('channel-view');
    expect(screen.queryByTestId('settings')).toBeNull();
    fireEvent.keyDown(document.body, { key: ',', ctrlKey: true });
    await screen.findByTestId('settings');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByTestId('settings')).toBeNull());
    fireEvent.click(screen.getByText('gear'));
    fireEvent.click(await screen.findByTestId('account-sign-out'));
    await screen.findByTestId('login');
    expect(screen.queryByTestId('settings')).toBeNull();
  });

  it('follows the engine: a removal whose write failed stays marked unsaved and is stored once the engine runs again', async () => {
    const channels = [
      { handle: '@a', name: 'A', subs: 1, delta: '+0', unread: 0 },
      { handle: '@b', name: 'B', subs: 1, delta: '+0', unread: 0 },
    ];
    const fake = installFakeApi({
      store: { language: 'en', lastSeenVersion: '1.5.2', telegramAuth: ACCOUNT, channels },
      engine: (c) => (c === 'auth_status' ? { status: 'authorized' } : null),
    });
    render(<App api={fake.api} />);
    const view = await screen.findByTestId('channel-view');
    expect(view.dataset.engine).toBe('running');
    const set = fake.api.store.set;
    fake.api.store.set = () => Promise.reject(new Error('Broken pipe'));
    act(() => fake.emitEngineState({ state: 'restarting', attempt: 1, max: 3, error: 'engine exited' }));
    fireEvent.click(screen.getByText('remove @b'));
    await waitFor(() => expect(screen.getByTestId('channel-view').dataset.unsaved).toBe('true'));
    expect(screen.getByTestId('channel-view').dataset.engine).toBe('restarting');
    expect(fake.store.get('channels')).toEqual(channels);
    fake.api.store.set = set;
    act(() => fake.emitEngineState({ state: 'running', attempt: 0, max: 3, error: null }));
    await waitFor(() => expect(screen.getByTestId('channel-view').dataset.unsaved).toBe('false'));
    expect(fake.store.get('channels')).toEqual([channels[0]]);
  });

  it('shows the engine banner over the login screen and restarts Korvane from it', async () => {
    const fake = installFakeApi({ store: { language: 'en', lastSeenVersion: '1.5.2' } });
    render(<App api={fake.api} />);
    await screen.findByTestId('login');
    act(() => fake.emitEngineState({ state: 'failed', attempt: 3, max: 3, error: 'engine exited' }));
    expect(screen.getByRole('alert').textContent).toContain('could not be restarted');
    fireEvent.click(screen.getByTestId('engine-relaunch'));
    expect(fake.ipc.calls.filter((c) => c.cmd === 'app_relaunch')).toHaveLength(1);
  });
});
