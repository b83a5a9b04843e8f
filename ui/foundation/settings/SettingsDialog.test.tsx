import { fireEvent, render, screen } from '@testing-library/preact';
import { act } from 'preact/test-utils';
import { getLang, LanguageProvider, setLang, type Lang } from '../../i18n';
import { createFakeBridge, flush } from '../bridge/testing';
import type { AccountRecord, ChannelRecord } from '../types';
import { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';

const channel = (handle: string): ChannelRecord => ({ handle, name: handle.slice(1), subs: 1, delta: '+0', unread: 0 });
const realAccount: AccountRecord = { apiId: '2040', apiHash: 'abc', phone: '+15550100101', authorized: true };

/** Renders the dialog over a fresh bridge fake in the page language `lang`; `props` changes what the owner passes. */
async function mounted(
  props: Partial<SettingsDialogProps> = {},
  prepare?: (bridge: ReturnType<typeof createFakeBridge>) => void,
  lang: Lang = 'en',
) {
  const bridge = createFakeBridge('/home/ann/.local/share/Korvane/media');
  prepare?.(bridge);
  const onClose = vi.fn();
  const onSignOut = vi.fn();
  const all: SettingsDialogProps = {
    open: true,
    onClose,
    onSignOut,
    account: realAccount,
    channels: [],
    bridge: bridge.api,
    mediaDir: '/home/ann/.local/share/Korvane/media',
    ...props,
  };
  const view = render(
    <LanguageProvider initial={lang}>
      <SettingsDialog {...all} />
    </LanguageProvider>,
  );
  await act(() => flush(10));
  const rerender = async (more: Partial<SettingsDialogProps>) => {
    Object.assign(all, more);
    view.rerender(
      <LanguageProvider initial={lang}>
        <SettingsDialog {...all} />
      </LanguageProvider>,
    );
    await act(() => flush(10));
  };
  return { ...bridge, ...view, onClose, onSignOut, rerender };
}

const byTest = (id: string) => screen.getByTestId(id);
const queryTest = (id: string) => screen.queryByTestId(id);
const tabList = () => [...document.querySelectorAll('[data-testid^="settings-tab-"]')].map((b) => b.textContent);
const settle = () => act(() => flush(10));

async function openTab(id: string) {
  fireEvent.click(byTest(`settings-tab-${id}`));
  await settle();
}

async function typeKeys(text: string, target: Element = document.body) {
  for (const key of text) fireEvent.keyDown(target, { key });
  await settle();
}

afterEach(() => {
  vi.restoreAllMocks();
  setLang('en');
});

describe('the dialog frame', () => {
  it('lists the tabs with Account first and shows its title and description', async () => {
    await mounted();
    expect(tabList()).toEqual(['Account', 'Appearance', 'AI', 'Agent API', 'Alerts', 'Shortcuts', 'Data & Export', 'About']);
    expect(byTest('settings-title').textContent).toBe('Account');
    expect(screen.getByText('Manage your Telegram account and session.')).toBeTruthy();
  });

  it('closes on Esc, on "×" and on a click outside the panel, not on a click inside', async () => {
    const { onClose } = await mounted();
    fireEvent.click(byTest('settings'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(screen.getByLabelText('Close'));
    fireEvent.click(byTest('settings-overlay'));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('reopens on the last tab', async () => {
    const { rerender } = await mounted();
    await openTab('shortcuts');
    await rerender({ open: false });
    expect(queryTest('settings')).toBeNull();
    await rerender({ open: true });
    expect(byTest('settings-title').textContent).toBe('Shortcuts');
  });
});

describe('the hidden Sync tab', () => {
  it('appears right after Account when the code is typed into a field, is selected and remembered', async () => {
    const { ipc, rerender } = await mounted();
    await openTab('ai');
    const field = byTest('ai-key');
    field.focus();
    await typeKeys('qoxvu', field);
    expect(tabList().slice(0, 2)).toEqual(['Account', 'Sync']);
    expect(byTest('settings-title').textContent).toBe('Sync');
    expect(ipc.store.get('syncUnlocked')).toBe(true);
    // A later opening (a fresh dialog, as after a restart) starts with it.
    await rerender({ open: false });
    const again = await mounted({}, (b) => b.ipc.store.set('syncUnlocked', true));
    expect(tabList()).toContain('Sync');
    again.unmount();
  });

  it('selects Sync once: keys pressed after the code leave the chosen tab alone', async () => {
    await mounted();
    await typeKeys('qoxvu');
    await openTab('ai');
    for (const key of ['Shift', 'Control', 'Backspace', 'Tab', 'ArrowLeft']) fireEvent.keyDown(document.body, { key });
    await settle();
    expect(byTest('settings-title').textContent).toBe('AI');
  });

  it('stays hidden for a near miss, and the code typed while closed does nothing', async () => {
    const { ipc, rerender } = await mounted();
    await typeKeys('qoxvau');
    expect(tabList()).not.toContain('Sync');
    await rerender({ open: false });
    await typeKeys('qoxvu');
    await rerender({ open: true });
    expect(tabList()).not.toContain('Sync');
    expect(ipc.store.has('syncUnlocked')).toBe(false);
  });

  it('unlocks even when the stored flag cannot be read or written', async () => {
    await mounted({}, (b) => {
      b.ipc.commands.store_get = () => {
        throw new Error('database is locked');
      };
      b.ipc.commands.store_set = () => {
        throw new Error('database is locked');
      };
    });
    await typeKeys('qoxvu');
    expect(byTest('settings-title').textContent).toBe('Sync');
  });
});

describe('Account', () => {
  it.each([
    ['a demo account', { phone: '+1 555', demo: true, authorized: true }, ['Demo mode', 'built-in', 'Sign in'], true],
    ['a real account', realAccount, ['Connected', 'configured', 'Sign out'], false],
  ])('shows %s', async (_name, account, [status, credentials, button], warned) => {
    const { onSignOut } = await mounted({ account });
    expect(byTest('account-status').textContent).toBe(status);
    expect(byTest('account-credentials').textContent).toBe(credentials);
    expect(!!screen.queryByText(/You're exploring in demo mode/)).toBe(warned);
    fireEvent.click(byTest('account-sign-out'));
    expect(byTest('account-sign-out').textContent).toBe(button);
    expect(onSignOut).toHaveBeenCalledTimes(1);
  });
});

describe('Appearance', () => {
  it('switches the page language at once, while the dialog stays in English', async () => {
    await mounted();
    await openTab('appearance');
    fireEvent.click(screen.getByText('Русский'));
    await settle();
    expect(getLang()).toBe('ru');
    expect(screen.getByRole('radio', { name: 'Русский' }).getAttribute('aria-checked')).toBe('true');
    expect(byTest('settings-title').textContent).toBe('Appearance');
    fireEvent.click(screen.getByText('English'));
    await settle();
    expect(getLang()).toBe('en');
  });
});

describe('in Russian mode', () => {
  // Texts quoted for each tab; the dialog shows them whatever the page's language.
  const quoted: Record<string, string[]> = {
    account: ['Manage your Telegram account and session.', 'account', '+15550100101', 'Connected', 'api credentials', 'configured', 'Stored locally on this computer', 'Sign out',
      'Signing out wipes the local Telegram session on this computer. Your cached channel data is kept.'],
    sync: ['Push channel analytics from this computer to your Korvane Cloud Sync server.', 'Cloud Sync', 'Drain fetch queue', 'Server URL', 'Your Korvane sync server. Dev default: ',
      'Node token', 'Sync now'],
    appearance: ['Language and visual preferences.', 'Language', 'Interface language. Applies instantly.', 'English', 'Theme', 'Korvane is designed for a dark interface.', 'Dark'],
    ai: ['Connect your OpenRouter key to power semantic search and the post atlas.', 'provider', 'OpenRouter', 'embedding model', 'No key', 'OpenRouter API key', 'Verify & save'],
    agentApi: ['Let a local AI agent read your analytics and manage ad targeting.', 'status', 'Stopped', 'Start server', 'Connect an agent',
      'Off by default. When on, a local process holding the token can read your cached channel analytics and start Telegram scans on your account.'],
    alerts: ['Desktop notifications when a refresh finds a post you watch for, or one taking off.'],
    shortcuts: ['Keyboard shortcuts for common actions.', 'Add a channel', 'Open settings', 'Full re-scan (also ⇧-click) · on Refresh', 'Close this dialog', 'Esc'],
    data: ['Local cache, media storage and CSV export.', 'tracked channels', 'cache location', ' — thumbnails as files on disk', "Export a channel's posts to CSV from the Export button",
      'Clear cache', 'Clear cached data'],
    about: ['Version, updates and project info.', 'app', 'Korvane for Linux', 'version', 'Check for updates',
      'Updates download in the background and install on restart.'],
  };

  it('shows every tab in English, with nothing Russian but the name of the Russian choice', async () => {
    await mounted({}, (b) => b.ipc.store.set('syncUnlocked', true), 'ru');
    expect(getLang()).toBe('ru');
    expect(tabList()).toEqual(['Account', 'Sync', 'Appearance', 'AI', 'Agent API', 'Alerts', 'Shortcuts', 'Data & Export', 'About']);
    expect(screen.getByRole('dialog').getAttribute('aria-label')).toBe('Preferences');
    for (const [id, texts] of Object.entries(quoted)) {
      await openTab(id);
      const shown = byTest('settings').textContent ?? '';
      expect(byTest('settings-title').textContent).toBe(byTest(`settings-tab-${id}`).textContent);
      for (const text of texts) expect(shown, `${id}: ${text}`).toContain(text);
      expect(shown.replace('Русский', ''), id).not.toMatch(/[\u0400-\u04ff]/);
    }
  });
});

describe('Data & Export', () => {
  const three = [channel('@alpha'), channel('@beta'), channel('@gamma')];

  it('shows where the data lives', async () => {
    await mounted({ channels: three });
    await openTab('data');
    expect(byTest('data-channel-count').textContent).toBe('3');
    expect(byTest('data-cache-location').textContent).toBe('/home/ann/.local/share/Korvane');
    expect(byTest('data-media').textContent).toBe('/home/ann/.local/share/Korvane/media — thumbnails as files on disk');
  });

  it('clears the three post caches after confirmation and keeps the list and the account', async () => {
    const { ipc } = await mounted({ channels: three }, (b) => {
      for (const c of three) b.ipc.store.set(`scan:${c.handle}`, { posts: [1] });
      b.ipc.store.set('channels', three);
      b.ipc.store.set('telegramAuth', realAccount);
    });
    await openTab('data');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    fireEvent.click(byTest('clear-cache'));
    await settle();
    expect(confirm).toHaveBeenCalledWith(
      'Clear all cached posts and analytics for every channel?\nYour channel list and login stay. Posts re-download on next refresh.',
    );
    const deletes = ipc.calls.filter((c) => c.cmd === 'store_delete').map((c) => c.args?.key);
    expect(deletes).toEqual(['scan:@alpha', 'scan:@beta', 'scan:@gamma']);
    expect(byTest('cache-cleared').textContent).toBe('cache cleared');
    expect([...ipc.store.keys()].sort()).toEqual(['channels', 'telegramAuth']);
  });

  it('does nothing when the confirmation is declined', async () => {
    const { ipc } = await mounted({ channels: three });
    await openTab('data');
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    fireEvent.click(byTest('clear-cache'));
    await settle();
    expect(ipc.calls.some((c) => c.cmd === 'store_delete')).toBe(false);
  });

  it('stops at a failed deletion and ends the busy state without a message', async () => {
    let release!: () => void;
    const { ipc } = await mounted({ channels: three }, (b) => {
      b.ipc.commands.store_delete = (args) => {
        if (args?.key === 'scan:@alpha') return new Promise<void>((r) => (release = r));
        throw new Error('database is locked');
      };
    });
    await openTab('data');
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    fireEvent.click(byTest('clear-cache'));
    await settle();
    expect(byTest('clear-cache').textContent).toBe('Clearing…');
    expect((byTest('clear-cache') as HTMLButtonElement).disabled).toBe(true);
    release();
    await settle();
    expect(ipc.calls.filter((c) => c.cmd === 'store_delete').map((c) => c.args?.key)).toEqual(['scan:@alpha', 'scan:@beta']);
    expect(byTest('clear-cache').textContent).toBe('Clear cached data');
    expect((byTest('clear-cache') as HTMLButtonElement).disabled).toBe(false);
    expect(queryTest('cache-cleared')).toBeNull();
  });

  it('cannot clear without channels', async () => {
    await mounted({ channels: [] });
    await openTab('data');
    expect((byTest('clear-cache') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('About', () => {
  it('shows the version and follows the update events until the tab is left', async () => {
    const { ipc } = await mounted({}, (b) => {
      b.ipc.commands.updater_current_version = () => '1.5.2';
    });
    await openTab('about');
    expect(byTest('about-version').textContent).toBe('1.5.2');
    expect(queryTest('install-update')).toBeNull();

    await act(() => ipc.emit('updater:available', {}));
    expect(byTest('update-status').textContent).toBe('Update available: ');
    expect(byTest('install-update')).toBeTruthy();
    await act(() => ipc.emit('updater:checking', {}));
    expect(byTest('update-status').textContent).toBe('Checking for updates…');
    expect(queryTest('install-update')).toBeNull();

    expect(ipc.listeners('updater:checking')).toBe(1);
    await openTab('account');
    expect(['checking', 'available', 'none', 'error', 'downloaded'].map((e) => ipc.listeners(`updater:${e}`))).toEqual([0, 0, 0, 0, 0]);
  });

  it('checks on request, shows a failed call, and installs from the button', async () => {
    const { ipc } = await mounted({}, (b) => {
      b.ipc.commands.updater_current_version = () => {
        throw new Error('no updater');
      };
      b.ipc.commands.updater_check = () => {
        throw new Error('updater not configured');
      };
    });
    await openTab('about');
    expect(byTest('about-version').textContent).toBe('—');
    fireEvent.click(byTest('check-updates'));
    await settle();
    expect(byTest('update-status').textContent).toBe('Update check failed: updater not configured');

    ipc.commands.updater_install = () => {
      throw new Error('nothing to install');
    };
    await act(() => ipc.emit('updater:downloaded', { version: '1.6.0' }));
    expect(byTest('update-status').textContent).toBe('Update downloaded — ready to install.');
    fireEvent.click(byTest('install-update'));
    await settle();
    expect(ipc.calls.filter((c) => c.cmd === 'updater_install')).toHaveLength(1);
    expect(byTest('install-update')).toBeTruthy();
  });
});

describe('AI', () => {
  it('verifies the trimmed key on Enter, then clears the field and reads the settings again', async () => {
    let verified = false;
    const { ipc } = await mounted({}, (b) => {
      b.ipc.engine.ai_settings_get = () => (verified ? { verified: true, hasKey: true, keyHint: 'sk-or-v1…9f3a' } : { hasKey: false });
      b.ipc.engine.ai_settings_verify = () => {
        verified = true;
        return { ok: true };
      };
    });
    await openTab('ai');
    expect(byTest('ai-status').textContent).toBe('No key');
    expect(byTest('ai-note').hasAttribute('data-warning')).toBe(true);
    expect((byTest('ai-verify') as HTMLButtonElement).disabled).toBe(true);

    const field = byTest('ai-key') as HTMLInputElement;
    fireEvent.input(field, { target: { value: '  sk-or-v1-abc  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(ipc.engineCalls().find((c) => c.command === 'ai_settings_verify')?.args).toEqual({ api_key: 'sk-or-v1-abc' });
    expect(byTest('ai-outcome').textContent).toBe('✓ verified');
    expect(field.value).toBe('');
    expect(byTest('ai-status').textContent).toBe('Connected & verified');
    expect(byTest('ai-key-hint').textContent).toBe('sk-or-v1…9f3a');
    expect(byTest('ai-note').hasAttribute('data-warning')).toBe(false);
  });

  it.each([
    ['a no-credit answer', () => ({ ok: false, error: 'no_credit' }), 'Key is valid but has no credit (402). Add credit on OpenRouter.'],
    ['another error text as it came', () => ({ ok: false, error: 'provider said: slow down' }), 'provider said: slow down'],
    [
      'a failed call',
      () => {
        throw new Error('connect ECONNREFUSED 127.0.0.1:9');
      },
      'connect ECONNREFUSED 127.0.0.1:9',
    ],
  ])('shows %s and keeps the field', async (_name, answer, text) => {
    await mounted({}, (b) => {
      b.ipc.engine.ai_settings_get = {};
      b.ipc.engine.ai_settings_verify = answer;
    });
    await openTab('ai');
    fireEvent.input(byTest('ai-key'), { target: { value: 'sk-or-v1-bad' } });
    fireEvent.click(byTest('ai-verify'));
    await settle();
    expect(byTest('ai-outcome').textContent).toBe(text);
    expect((byTest('ai-key') as HTMLInputElement).value).toBe('sk-or-v1-bad');
  });

  it('removes the key after confirmation', async () => {
    let hasKey = true;
    const { ipc } = await mounted({}, (b) => {
      b.ipc.engine.ai_settings_get = () => ({ hasKey, keyHint: hasKey ? 'sk-or…1234' : undefined });
      b.ipc.engine.ai_settings_clear = () => {
        hasKey = false;
        return {};
      };
    });
    await openTab('ai');
    expect(byTest('ai-status').textContent).toBe('Key set (unverified)');
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    fireEvent.click(byTest('ai-remove'));
    await settle();
    expect(ipc.engineCalls().map((c) => c.command)).toContain('ai_settings_clear');
    expect(byTest('ai-status').textContent).toBe('No key');
    expect(queryTest('ai-remove')).toBeNull();
  });
});

describe('Agent API', () => {
  const running = { running: true, url: 'http://127.0.0.1:9100', configured_port: 9100, token: 'kv_0123456789abcdef', discovery_file: '/home/ann/agent-api.json', mcp_shim: '/opt/korvane/mcp-shim.cjs' };

  it('starts with an empty port field sending only enabled, and filters what is typed', async () => {
    const { ipc } = await mounted({}, (b) => {
      b.ipc.engine.local_api_status = { running: false };
      b.ipc.engine.local_api_configure = (args: Record<string, any>) => (args.enabled ? { ...running, configured_port: args.port ?? 8787 } : { running: false });
    });
    await openTab('agentApi');
    expect(byTest('agent-status').textContent).toBe('Stopped');
    expect(byTest('agent-address').textContent).toBe('—');
    expect(byTest('agent-mcp-command').textContent).toBe('claude mcp add korvane -- node sidecar/mcp-shim.cjs');

    const port = byTest('agent-port') as HTMLInputElement;
    fireEvent.input(port, { target: { value: '80a87' } });
    expect(port.value).toBe('8087');
    fireEvent.input(port, { target: { value: '' } });
    fireEvent.click(byTest('agent-toggle'));
    await settle();
    expect(ipc.engineCalls().find((c) => c.command === 'local_api_configure')?.args).toEqual({ enabled: true });
    expect(byTest('agent-status').textContent).toBe('Running');
    expect(byTest('agent-address').textContent).toBe('http://127.0.0.1:9100');
    expect(byTest('agent-token').textContent).toBe('kv_0…cdef');
    expect(byTest('agent-config-file').textContent).toBe('/home/ann/agent-api.json');
    expect(byTest('agent-toggle').textContent).toBe('Stop server');
  });

  it('reads the configured port, copies the token and the curl line, and makes a new token', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const copied: string[] = [];
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (text: string) => void copied.push(text) } });
    const { ipc } = await mounted({}, (b) => {
      b.ipc.engine.local_api_status = running;
      b.ipc.engine.local_api_configure = (args: Record<string, any>) => (args.regenerate_token ? { ...running, token: 'kv_newnewnewnew9999' } : running);
    });
    try {
      await openTab('agentApi');
      expect((byTest('agent-port') as HTMLInputElement).value).toBe('9100');
      fireEvent.click(byTest('agent-copy-token'));
      fireEvent.click(byTest('agent-copy-curl'));
      await settle();
      expect(copied).toEqual(['kv_0123456789abcdef', 'curl -s -H "Authorization: Bearer kv_0123456789abcdef" http://127.0.0.1:9100/v1/health']);
      expect(byTest('agent-copy-curl').textContent).toBe('✓ copied');
      await act(() => {
        vi.advanceTimersByTime(1600);
      });
      expect(byTest('agent-copy-curl').textContent).toBe('Copy curl');

      vi.spyOn(window, 'confirm').mockReturnValue(true);
      fireEvent.click(byTest('agent-new-token'));
      await settle();
      expect(ipc.engineCalls().find((c) => c.command === 'local_api_configure')?.args).toEqual({ regenerate_token: true });
      expect(byTest('agent-token').textContent).toBe('kv_n…9999');
    } finally {
      vi.useRealTimers();
      Reflect.deleteProperty(navigator, 'clipboard');
    }
  });

  it('keeps the previous state when configuring fails', async () => {
    let release!: () => void;
    await mounted({}, (b) => {
      b.ipc.engine.local_api_status = { running: false, configured_port: 8787 };
      b.ipc.engine.local_api_configure = () =>
        new Promise((_, reject) => {
          release = () => reject(new Error('port 8787 in use'));
        });
    });
    await openTab('agentApi');
    fireEvent.click(byTest('agent-toggle'));
    await settle();
    expect(byTest('agent-toggle').textContent).toBe('Working…');
    expect((byTest('agent-toggle') as HTMLButtonElement).disabled).toBe(true);
    release();
    await settle();
    expect(byTest('agent-toggle').textContent).toBe('Start server');
    expect(byTest('agent-status').textContent).toBe('Stopped');
  });
});

describe('Sync', () => {
  async function syncTab(engine: Record<string, unknown>) {
    const view = await mounted({}, (b) => {
      b.ipc.store.set('syncUnlocked', true);
      Object.assign(b.ipc.engine, engine);
    });
    await openTab('sync');
    return view;
  }

  it('fills the fields from the engine, saves a left field and pushes', async () => {
    let pushed = false;
    const { ipc } = await syncTab({
      sync_status: () => ({ serverUrl: '', nodeToken: 'node-1', enabled: true, lastSyncAt: pushed ? '2026-12-15T07:30:00Z' : null }),
      sync_set_config: (args: Record<string, unknown>) => ({ serverUrl: args.serverUrl ?? '', nodeToken: 'node-1', enabled: true }),
      sync_push_all: () => {
        pushed = true;
        return { results: [{ handle: 'alpha', ok: true, posts_sent: 40 }, { handle: 'beta', ok: false, error: 'HTTP 500' }] };
      },
    });
    const url = byTest('sync-server-url') as HTMLInputElement;
    expect(url.value).toBe('http://127.0.0.1:3017');
    expect((byTest('sync-node-token') as HTMLInputElement).value).toBe('node-1');
    expect(byTest('sync-enabled').getAttribute('aria-checked')).toBe('true');
    expect(queryTest('sync-saved')).toBeNull();

    fireEvent.input(url, { target: { value: '  https://sync.example.org  ' } });
    fireEvent.blur(url);
    await settle();
    expect(ipc.engineCalls().find((c) => c.command === 'sync_set_config')?.args).toEqual({ serverUrl: 'https://sync.example.org' });
    expect(byTest('sync-saved').textContent).toBe('saved');
    expect(url.value).toBe('https://sync.example.org');

    fireEvent.click(byTest('sync-now'));
    await settle();
    expect(screen.getAllByTestId('sync-result-line').map((l) => l.textContent)).toEqual(['✓ @alpha — 40 posts sent', '✕ @beta — HTTP 500']);
    expect(byTest('sync-last').textContent).toMatch(/^last sync: \S/);
  });

  it('shows a failure in the red box until the next request, and an empty push result', async () => {
    let fail = true;
    await syncTab({
      sync_status: { nodeToken: 'node-1', enabled: false, draining: false },
      sync_start_drain: () => {
        if (fail) throw new Error('HTTP 401: node token rejected');
        return { nodeToken: 'node-1', draining: true };
      },
      sync_push_all: { results: [] },
    });
    fireEvent.click(byTest('sync-drain'));
    await settle();
    expect(byTest('sync-error').textContent).toBe('HTTP 401: node token rejected');
    expect(byTest('sync-drain').getAttribute('aria-checked')).toBe('false');

    fail = false;
    fireEvent.click(byTest('sync-drain'));
    await settle();
    expect(queryTest('sync-error')).toBeNull();
    expect(byTest('sync-drain').getAttribute('aria-checked')).toBe('true');

    fireEvent.click(byTest('sync-now'));
    await settle();
    expect(screen.getByText('No tracked channels with cached scans yet.')).toBeTruthy();
  });

  it('leaves the field being typed into alone when a configuration arrives meanwhile', async () => {
    let answer!: (config: unknown) => void;
    const { ipc } = await syncTab({
      sync_status: () => new Promise((r) => (answer = r)),
      sync_set_config: (args: Record<string, unknown>) => ({ serverUrl: 'http://127.0.0.1:4000', nodeToken: '', ...args }),
    });
    const url = byTest('sync-server-url') as HTMLInputElement;
    const token = byTest('sync-node-token') as HTMLInputElement;
    fireEvent.focus(url);
    fireEvent.input(url, { target: { value: 'http://127.0.0.1:4000' } });
    answer({ serverUrl: '', nodeToken: 'old-token' });
    await settle();
    expect(url.value).toBe('http://127.0.0.1:4000');
    expect(token.value).toBe('old-token');
    fireEvent.blur(url);
    fireEvent.focus(token);
    fireEvent.input(token, { target: { value: 'new-tok' } });
    await settle();
    expect(ipc.engineCalls().filter((c) => c.command === 'sync_set_config').map((c) => c.args)).toEqual([{ serverUrl: 'http://127.0.0.1:4000' }]);
    expect(token.value).toBe('new-tok');
    expect(url.value).toBe('http://127.0.0.1:4000');
  });

  it('keeps text typed after leaving a field when the answer to that save comes later', async () => {
    // A field emptied and left, then typed into again before the engine answers
    // the save of the empty text (as WebDriver's clear-then-type does).
    let answer!: (config: unknown) => void;
    await syncTab({
      sync_status: { serverUrl: '', nodeToken: '' },
      sync_set_config: () => new Promise((r) => (answer = r)),
    });
    const url = byTest('sync-server-url') as HTMLInputElement;
    fireEvent.input(url, { target: { value: '' } });
    fireEvent.blur(url);
    fireEvent.input(url, { target: { value: 'h' } });
    answer({ serverUrl: '', nodeToken: '' });
    await settle();
    expect(url.value).toBe('h');
  });

  it('pushes to the address typed just before pressing Sync now', async () => {
    let saved!: () => void;
    const order: string[] = [];
    const { ipc } = await syncTab({
      sync_status: { serverUrl: '', nodeToken: 'node-1', enabled: true },
      sync_set_config: (args: Record<string, unknown>) =>
        new Promise((r) => {
          order.push('set_config');
          saved = () => r({ serverUrl: args.serverUrl, nodeToken: 'node-1', enabled: true });
        }),
      sync_push_all: () => {
        order.push('push_all');
        return { results: [] };
      },
    });
    const url = byTest('sync-server-url') as HTMLInputElement;
    fireEvent.focus(url);
    fireEvent.input(url, { target: { value: 'http://127.0.0.1:4100' } });
    fireEvent.blur(url);
    fireEvent.click(byTest('sync-now'));
    await settle();
    expect(order).toEqual(['set_config']);
    saved();
    await settle();
    expect(order).toEqual(['set_config', 'push_all']);
    expect(ipc.engineCalls().find((c) => c.command === 'sync_set_config')?.args).toEqual({ serverUrl: 'http://127.0.0.1:4100' });
  });

  it('cannot push without a node token', async () => {
    await syncTab({ sync_status: {} });
    expect((byTest('sync-server-url') as HTMLInputElement).value).toBe('http://127.0.0.1:3017');
    expect((byTest('sync-now') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.input(byTest('sync-node-token'), { target: { value: '   ' } });
    await settle();
    expect((byTest('sync-now') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('outside the shell', () => {
  it('shows every tab in its empty state', async () => {
    await mounted({ bridge: undefined, mediaDir: '' });
    for (const id of ['appearance', 'ai', 'agentApi', 'shortcuts', 'data', 'about']) await openTab(id);
    expect(byTest('about-version').textContent).toBe('—');
    await openTab('ai');
    expect(byTest('ai-status').textContent).toBe('No key');
  });
});

describe('the Alerts tab', () => {
  const stored = {
    rules: [{ id: 'r1', handle: '@durov', kind: 'keyword', pattern: 'TON', enabled: true }],
    settings: { views_factor: 3 },
  };

  it('shows the saved rules and sends the edited ones with the views factor; a failed save is shown in the engine\'s words', async () => {
    const sent: unknown[] = [];
    await mounted({ channels: [channel('@durov'), channel('@tech')] }, (b) => {
      b.ipc.engine.alerts_list = stored;
      b.ipc.engine.alerts_save = (args: Record<string, any>) => {
        sent.push(args);
        if (args.rules.some((r: any) => r.pattern === 'refused')) throw new Error('store unavailable: locked');
        return args;
      };
    });
    await openTab('alerts');
    const rows = () => screen.getAllByTestId('alert-rule');
    expect(rows()).toHaveLength(1);
    expect((rows()[0].querySelector('input') as HTMLInputElement).value).toBe('TON');
    expect((byTest('alerts-factor') as HTMLInputElement).value).toBe('3');

    fireEvent.click(byTest('alerts-add'));
    await settle();
    const second = rows()[1];
    fireEvent.change(second.querySelector('select[aria-label="Kind"]')!, { target: { value: 'regex' } });
    fireEvent.input(second.querySelector('input')!, { target: { value: '(open' } });
    await settle();
    // A regular expression that does not compile is named and blocks saving.
    expect(byTest('alert-rule-problem').textContent).toMatch(/^invalid pattern: /);
    expect((byTest('alerts-save') as HTMLButtonElement).disabled).toBe(true);

    fireEvent.input(rows()[1].querySelector('input')!, { target: { value: '\\bETF\\b' } });
    fireEvent.input(byTest('alerts-factor'), { target: { value: '' } });
    await settle();
    fireEvent.click(byTest('alerts-save'));
    await settle();
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({
      rules: [stored.rules[0], { handle: null, kind: 'regex', pattern: '\\bETF\\b', enabled: true }],
      settings: { views_factor: null },
    });
    expect(byTest('alerts-saved').textContent).toBe('Saved.');

    // What only the engine refuses comes back in its words.
    fireEvent.input(rows()[1].querySelector('input')!, { target: { value: 'refused' } });
    await settle();
    fireEvent.click(byTest('alerts-save'));
    await settle();
    expect(byTest('alerts-error').textContent).toContain('store unavailable: locked');
  });
});
