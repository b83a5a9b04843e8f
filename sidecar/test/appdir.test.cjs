'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { appDataDir, mediaDir } = require('../dist/lib/appdir.cjs');
const { HOST, tempDir } = require('../testkit/engine.cjs');

test('the application data directory follows the same rule as the shell', () => {
  const cases = [
    [{ KORVANE_APP_DIR: '/data/k', XDG_DATA_HOME: '/x', HOME: '/home/u' }, '/data/k'],
    [{ XDG_DATA_HOME: '/xdg', HOME: '/home/u' }, '/xdg/Korvane'],
    [{ HOME: '/home/u' }, '/home/u/.local/share/Korvane'],
    [{ XDG_DATA_HOME: 'relative', HOME: '/home/u' }, '/home/u/.local/share/Korvane'],
    [{ KORVANE_APP_DIR: '', XDG_DATA_HOME: '', HOME: '/home/u' }, '/home/u/.local/share/Korvane'],
    [{ APPDATA: '/roaming', HOME: '/home/u' }, '/home/u/.local/share/Korvane'],
    [{}, '.local/share/Korvane'],
  ];
  for (const [env, dir] of cases) {
    assert.equal(appDataDir(env), dir, JSON.stringify(env));
    assert.equal(mediaDir(env), path.join(dir, 'media'));
  }
});

const API = { api_id: '1', api_hash: '0123456789abcdef0123456789abcdef' };
const SIM = { KORVANE_ENGINE_BACKEND: 'sim', KORVANE_SIM_LATENCY_MS: '0', KORVANE_SIM_NOW: '2026-12-01T12:00:00Z' };

/** Runs the engine over `lines` with only `env` (and PATH) set; the replies by id. */
function run(env, lines) {
  const child = spawnSync(process.execPath, [HOST], {
    env: { PATH: process.env.PATH, ...SIM, ...env },
    input: lines.map((l) => JSON.stringify(l)).join('\n') + '\n',
    encoding: 'utf8',
  });
  const replies = child.stdout.trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
  return Object.fromEntries(replies.filter((r) => r.id != null).map((r) => [r.id, r]));
}

test('with only HOME set, the engine keeps its database and media under HOME/.local/share/Korvane', () => {
  const home = tempDir('home');
  const env = { HOME: home };
  // Without delays the commands of one run finish in the order they were sent.
  const signIn = run(env, [
    { id: 1, op: 'store_set', key: 'language', value: 'en' },
    { id: 2, op: 'telethon', command: 'auth_start', args: { ...API, phone: '+15550001111' } },
    { id: 3, op: 'telethon', command: 'auth_code', args: { ...API, phone: '+15550001111', code: '12345', password: null } },
  ]);
  assert.equal(signIn[3].result.status, 'authorized');
  const { 4: post } = run(env, [{ id: 4, op: 'telethon', command: 'get_post', args: { ...API, handle: 'design_inspo', raw_id: 12000 } }]);
  const dir = path.join(home, '.local', 'share', 'Korvane');
  assert.ok(fs.existsSync(path.join(dir, 'engine.db')));
  assert.equal(post.result.media_path, 'sim/design_inspo/12000.png');
  assert.ok(fs.existsSync(path.join(dir, 'media', post.result.media_path)));
  assert.equal(fs.existsSync(path.join(home, 'AppData')), false);
});

test('an earlier version\'s folder that is still in place stays the data folder: the engine never moves it', () => {
  const home = tempDir('home');
  const old = path.join(home, 'AppData', 'Roaming', 'Korvane');
  run({ KORVANE_APP_DIR: old }, [{ id: 1, op: 'store_set', key: 'channels', value: [{ handle: '@kept' }] }]);
  const { 2: read } = run({ HOME: home }, [{ id: 2, op: 'store_get', key: 'channels' }]);
  assert.deepEqual(read.result, [{ handle: '@kept' }]);
  assert.ok(fs.existsSync(path.join(old, 'engine.db')));
  assert.equal(fs.existsSync(path.join(home, '.local')), false);
  // Once the shell has moved it, the new place is read.
  fs.mkdirSync(path.join(home, '.local', 'share'), { recursive: true });
  fs.renameSync(old, path.join(home, '.local', 'share', 'Korvane'));
  const { 3: moved } = run({ HOME: home }, [{ id: 3, op: 'store_get', key: 'channels' }]);
  assert.deepEqual(moved.result, [{ handle: '@kept' }]);
});
