import { configureArgs, curlCommand, filterPort, maskToken, mcpCommand, serverAddress } from './agentApi';
import { outcomeLine, outcomeOfFailure, outcomeOfResult } from './aiOutcome';
import { clearPostCaches } from './clearCache';
import { appDirOf } from './paths';
import { isRecord, pushEntryDetail, pushEntryHandle, syncFields } from './syncView';
import { visibleTabs } from './tabs';
import { nextUnlockBuffer, SYNC_UNLOCK_CODE } from './unlock';
import { INITIAL_UPDATE_STATUS, updateStatusReducer, type UpdateStatus, type UpdateStatusEvent } from './updateStatus';

/** Feeds key names through the buffer; reports whether the code was ever matched. */
function unlocks(keys: Array<string | { key: string; ctrlKey?: boolean; altKey?: boolean; metaKey?: boolean }>): boolean {
  let buffer = '';
  let matched = false;
  for (const k of keys) {
    const event = typeof k === 'string' ? { key: k, ctrlKey: false, altKey: false, metaKey: false } : { ctrlKey: false, altKey: false, metaKey: false, ...k };
    buffer = nextUnlockBuffer(buffer, event);
    if (buffer === SYNC_UNLOCK_CODE) matched = true;
  }
  return matched;
}

describe('the unlock buffer', () => {
  it.each([
    ['the code on its own', [...'qoxvu'], true],
    ['the code after other typing', [...'hello qoxvu'], true],
    ['capitals, lower-cased', [...'QoXvU'], true],
    ['four letters, another letter, then the last letter', [...'qoxvau'], false],
    ['keys that produce no character in between do not count', ['q', 'o', 'Shift', 'x', 'ArrowLeft', 'v', 'Enter', 'u'], true],
    ['a Ctrl chord in between is not a character', ['q', 'o', { key: 'x', ctrlKey: true }, 'v', 'u'], false],
    ['an Alt chord in between is not a character', ['q', 'o', 'x', { key: 'v', altKey: true }, 'u'], false],
    ['a character outside the code breaks it', ['q', 'o', 'x', 'v', ' ', 'u'], false],
    ['an emoji is one character', ['q', 'o', 'x', 'v', '🙂', 'u'], false],
    ['the code typed twice unlocks', [...'qoxvuqoxvu'], true],
  ] as const)('%s', (_name, keys, expected) => {
    expect(unlocks(keys as never)).toBe(expected);
  });

  it('keeps only the last five characters', () => {
    let buffer = '';
    for (const key of 'abcdefgh') buffer = nextUnlockBuffer(buffer, { key, ctrlKey: false, altKey: false, metaKey: false });
    expect(buffer).toBe('defgh');
  });
});

describe('tab visibility', () => {
  it.each([
    [false, ['account', 'appearance', 'ai', 'agentApi', 'alerts', 'shortcuts', 'data', 'about']],
    [true, ['account', 'sync', 'appearance', 'ai', 'agentApi', 'alerts', 'shortcuts', 'data', 'about']],
  ])('unlocked %s shows %j', (unlocked, tabs) => {
    expect(visibleTabs(unlocked)).toEqual(tabs);
  });
});

describe('the agent API port field and arguments', () => {
  it.each([
    ['80a87', '8087'],
    ['123456', '12345'],
    ['', ''],
    ['port', ''],
    [' 8 7 8 7 ', '8787'],
    ['８７８７', ''],
  ])('%j filters to %j', (typed, shown) => {
    expect(filterPort(typed)).toBe(shown);
  });

  it.each([
    [false, '', { enabled: true }],
    [false, '0', { enabled: true }],
    [false, '00', { enabled: true }],
    [false, '9000', { enabled: true, port: 9000 }],
    [true, '8787', { enabled: false, port: 8787 }],
    [true, '', { enabled: false }],
  ])('running %s with port %j sends %j', (running, port, args) => {
    expect(configureArgs(running, port)).toEqual(args);
  });

  it.each([
    [null, 'http://127.0.0.1:8787'],
    [{ configured_port: 9100 }, 'http://127.0.0.1:9100'],
    [{ configured_port: 9100, url: 'http://127.0.0.1:9101' }, 'http://127.0.0.1:9101'],
  ])('the address of %j is %s', (status, address) => {
    expect(serverAddress(status)).toBe(address);
  });

  it('builds the curl line and the shim registration', () => {
    expect(curlCommand('http://127.0.0.1:8787', 'tok en')).toBe('curl -s -H "Authorization: Bearer tok en" http://127.0.0.1:8787/v1/health');
    expect(mcpCommand(null)).toBe('claude mcp add korvane -- node sidecar/mcp-shim.cjs');
    expect(mcpCommand({ mcp_shim: '/opt/korvane/mcp-shim.cjs' })).toBe('claude mcp add korvane -- node /opt/korvane/mcp-shim.cjs');
  });

  it.each([
    [undefined, '—'],
    ['', '—'],
    ['short', '•••••'],
    ['kv_0123456789abcdef', 'kv_0…cdef'],
  ])('shows the token %j as %j', (token, shown) => {
    expect(maskToken(token)).toBe(shown);
  });
});

describe('the outcome of a key verification', () => {
  it.each([
    [{ ok: true }, '✓ verified'],
    [{ ok: false, error: 'invalid_key' }, 'Invalid key — OpenRouter rejected it (401).'],
    [{ ok: false, error: 'no_credit' }, 'Key is valid but has no credit (402). Add credit on OpenRouter.'],
    [{ ok: false, error: 'empty' }, 'Enter a key first.'],
    [{ ok: false, error: 'unavailable' }, 'AI engine unavailable in this build.'],
    [{ ok: false, error: 'HTTP 503 from provider' }, 'HTTP 503 from provider'],
    [{ ok: false, error: 'constructor' }, 'constructor'],
    [null, 'failed'],
    [{}, 'failed'],
    [{ ok: false }, 'failed'],
  ])('a result %j reads %j', (result, line) => {
    expect(outcomeLine(outcomeOfResult(result))).toBe(line);
  });

  it.each([
    [new Error('engine not running'), 'engine not running'],
    ['plain text failure', 'plain text failure'],
    [undefined, 'failed'],
    [new Error(''), 'failed'],
  ])('a failed call %j reads %j', (error, line) => {
    expect(outcomeLine(outcomeOfFailure(error))).toBe(line);
  });
});

describe('the About tab status', () => {
  const installable: UpdateStatus = { line: 'Update available: 1.6.0', installable: true };

  it.each<[string, UpdateStatus, UpdateStatusEvent, string, boolean]>([
    ['checking hides install', installable, { type: 'updater:checking', payload: {} }, 'Checking for updates…', false],
    ['available with a version', INITIAL_UPDATE_STATUS, { type: 'updater:available', payload: { version: '1.6.0' } }, 'Update available: 1.6.0', true],
    ['available without a version', INITIAL_UPDATE_STATUS, { type: 'updater:available', payload: {} }, 'Update available: ', true],
    ['none keeps install', installable, { type: 'updater:none', payload: {} }, 'You’re on the latest version.', true],
    ['error with a message', INITIAL_UPDATE_STATUS, { type: 'updater:error', payload: { message: 'HTTP 404' } }, 'Update check failed: HTTP 404', false],
    ['error given as text', installable, { type: 'updater:error', payload: 'timed out' }, 'Update check failed: timed out', true],
    ['error without a message', INITIAL_UPDATE_STATUS, { type: 'updater:error', payload: {} }, 'Update check failed: error', false],
    ['error without a payload', INITIAL_UPDATE_STATUS, { type: 'updater:error' }, 'Update check failed: error', false],
    ['downloaded shows install', INITIAL_UPDATE_STATUS, { type: 'updater:downloaded', payload: { version: '1.6.0' } }, 'Update downloaded — ready to install.', true],
    ['own check started keeps install', installable, { type: 'check-started' }, 'Checking for updates…', true],
    ['own check failed', INITIAL_UPDATE_STATUS, { type: 'check-failed', error: new Error('no updater') }, 'Update check failed: no updater', false],
  ])('%s', (_name, state, event, text, install) => {
    const next = updateStatusReducer(state, event);
    expect([next.line, next.installable]).toEqual([text, install]);
  });
});

describe('the Sync tab fields', () => {
  it.each([
    [null, { serverUrl: 'http://127.0.0.1:3017', nodeToken: '', enabled: false }],
    [{ serverUrl: '', nodeToken: '', enabled: false }, { serverUrl: 'http://127.0.0.1:3017', nodeToken: '', enabled: false }],
    [{ serverUrl: 'https://sync.example', nodeToken: 'n1', enabled: true }, { serverUrl: 'https://sync.example', nodeToken: 'n1', enabled: true }],
  ])('a configuration %j fills %j', (config, fields) => {
    expect(syncFields(config)).toEqual(fields);
  });

  it.each([
    [{ handle: 'durov', ok: true, posts_sent: 12 }, '@durov', '— 12 posts sent'],
    [{ handle: '@durov', ok: false, error: 'HTTP 500' }, '@durov', '— HTTP 500'],
  ])('a push entry %j reads %s %s', (entry, handle, detail) => {
    expect(pushEntryHandle(entry)).toBe(handle);
    expect(pushEntryDetail(entry)).toBe(detail);
  });

  it.each([
    [null, false],
    [{}, false],
    [[1], false],
    ['ok', false],
    [{ enabled: false }, true],
  ])('an answer %j is taken over: %s', (value, taken) => {
    expect(isRecord(value)).toBe(taken);
  });
});

describe('clearing the post caches', () => {
  it('forgets the held copy, then deletes the key, per channel in list order; stops at the first failure', async () => {
    const steps: string[] = [];
    const store = {
      delete: async (key: string) => {
        if (key === 'scan:@b') throw new Error('database is locked');
        steps.push(`delete ${key}`);
      },
    };
    const forget = (handle: string) => void steps.push(`forget ${handle}`);
    await expect(clearPostCaches(store, [{ handle: '@a' }, { handle: '@b' }, { handle: '@c' }], forget)).rejects.toThrow('database is locked');
    expect(steps).toEqual(['forget @a', 'delete scan:@a', 'forget @b']);
  });
});

describe('the application data directory', () => {
  it.each([
    ['/home/ann/.local/share/Korvane/media', '/home/ann/.local/share/Korvane'],
    ['/srv/korvane/media/', '/srv/korvane'],
    ['', ''],
    ['media', ''],
  ])('of the media folder %j is %j', (media, dir) => {
    expect(appDirOf(media)).toBe(dir);
  });
});
