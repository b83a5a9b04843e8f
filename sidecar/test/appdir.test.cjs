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
    [{ KORVANE_APP_DIR: '/data/k', APPDATA: '/x', HOME: '/home/u' }, '/data/k'],
    [{ APPDATA: '/roaming', HOME: '/home/u' }, '/roaming/Korvane'],
    [{ HOME: '/home/u' }, '/home/u/AppData/Roaming/Korvane'],
    [{ KORVANE_APP_DIR: '', HOME: '/home/u' }, '/home/u/AppData/Roaming/Korvane'],
    [{}, 'AppData/Roaming/Korvane'],
  ];
  for (const [env, dir] of cases) {
    assert.equal(appDataDir(env), dir, JSON.stringify(env));
    assert.equal(mediaDir(env), path.join(dir, 'media'));
  }
});

test('with only HOME set, the engine keeps its database and media under HOME/AppData/Roaming/Korvane', () => {
  const home = tempDir('home');
  const env = { PATH: process.env.PATH, HOME: home, KORVANE_ENGINE_BACKEND: 'sim', KORVANE_SIM_LATENCY_MS: '0', KORVANE_SIM_NOW: '2026-12-01T12:00:00Z' };
  const api = { api_id: '1', api_hash: '0123456789abcdef0123456789abcdef' };
  const input = [
    { id: 1, op: 'store_set', key: 'language', value: 'en' },
    { id: 2, op: 'telethon', command: 'auth_start', args: { ...api, phone: '+15550001111' } },
    { id: 3, op: 'telethon', command: 'auth_code', args: { ...api, phone: '+15550001111', code: '12345', password: null } },
    { id: 4, op: 'telethon', command: 'get_post', args: { ...api, handle: 'design_inspo', raw_id: 12000 } },
  ];
  const run = (lines) => spawnSync(process.execPath, [HOST], { env, input: lines.map((l) => JSON.stringify(l)).join('\n') + '\n', encoding: 'utf8' });
  // Without delays the commands of one run finish in the order they were sent.
  assert.match(run(input.slice(0, 3)).stdout, /"authorized"/);
  const post = JSON.parse(run([input[3]]).stdout.trim()).result;
  const dir = path.join(home, 'AppData', 'Roaming', 'Korvane');
  assert.ok(fs.existsSync(path.join(dir, 'engine.db')));
  assert.equal(post.media_path, 'sim/design_inspo/12000.png');
  assert.ok(fs.existsSync(path.join(dir, 'media', post.media_path)));
});
