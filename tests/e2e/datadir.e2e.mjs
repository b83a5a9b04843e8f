// The first start over an earlier version's data folder (~/AppData/Roaming/
// Korvane): the shell moves it to the XDG data folder before the engine opens
// its store, and the page finds what that version stored.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, harnessAvailable, startKorvane } from './lib/harness.mjs';
import { byTest, shown } from './lib/page.mjs';

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';
const CHANNELS = [{ handle: '@kept_from_before', name: 'Kept', subs: 1, delta: '+0', unread: 0 }];

/** Writes values into the store in `dir` through the engine itself, as the earlier version did. */
function storeWith(dir, values) {
  const lines = Object.entries(values).map(([key, value], i) => JSON.stringify({ id: i + 1, op: 'store_set', key, value }));
  const engine = spawnSync(process.execPath, [join(buildDir, 'sidecar-runtime/sidecar/host.cjs')], {
    env: { PATH: process.env.PATH, KORVANE_APP_DIR: dir, KORVANE_ENGINE_BACKEND: 'sim' },
    input: lines.join('\n') + '\n',
    encoding: 'utf8',
  });
  assert.equal(engine.stdout.trim().split('\n').length, lines.length, engine.stderr);
}

describe('the data folder of an earlier version', { skip, timeout: 120000 }, () => {
  let app;
  after(async () => {
    await app?.stop({ removeHome: true });
  });

  it('moves to $XDG_DATA_HOME/Korvane on the first start with its store, and nothing stays at the old place', async () => {
    const home = mkdtempSync(join(tmpdir(), 'korvane-e2e-datadir-'));
    const old = join(home, 'AppData/Roaming/Korvane');
    storeWith(old, { language: 'en', lastSeenVersion: '1.5.2', channels: CHANNELS });
    mkdirSync(join(old, 'media/thumbs'), { recursive: true });
    writeFileSync(join(old, 'media/thumbs/a.png'), 'png');
    const xdg = join(home, 'data');
    const moved = join(xdg, 'Korvane');

    app = await startKorvane({ name: 'datadir', home, env: { XDG_DATA_HOME: xdg } });
    const { browser } = app;
    // A stored language skips the first-run picker: the store was found.
    await shown(browser, byTest('login'), 30000);
    const stored = (key) => browser.execute(async (k) => window.electronAPI.store.get(k), key);
    assert.deepEqual(await stored('channels'), CHANNELS);
    assert.equal(await browser.execute(() => window.__KORVANE_IPC__.invoke('get_media_dir')), join(moved, 'media'));
    assert.ok(existsSync(join(moved, 'engine.db')));
    assert.ok(existsSync(join(moved, 'media/thumbs/a.png')));
    assert.equal(existsSync(join(home, 'AppData')), false, 'nothing stays at the old place');
  });
});
