// A normal quit of the window ends the engine in order: the agent API's
// discovery file is gone with it, and what Korvane and its web view wrote is
// the user's alone.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { freePort, harnessAvailable, startKorvane } from './lib/harness.mjs';

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';

const gone = (pid) => {
  try {
    process.kill(pid, 0);
    return false;
  } catch {
    return true;
  }
};

/** Every path under `dir` (itself included) with its permission bits. */
function modes(dir) {
  const out = [[dir, statSync(dir).mode & 0o777]];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...modes(path));
    else if (!entry.isSymbolicLink()) out.push([path, statSync(path).mode & 0o777]);
  }
  return out;
}

describe('quitting', { skip, timeout: 120_000 }, () => {
  let app;
  after(async () => {
    await app?.stop({ removeHome: true });
  });

  it('removes the discovery file and leaves nothing readable by others', async () => {
    app = await startKorvane({ name: 'quit' });
    const port = await freePort();
    const status = await app.browser.executeAsync(
      (p, done) => window.__KORVANE_IPC__.invoke('telethon_execute', { command: 'local_api_configure', args: { enabled: true, port: p } }).then(done, (e) => done({ error: String(e) })),
      port,
    );
    assert.equal(status.running, true, JSON.stringify(status));
    const discovery = join(app.appDir, 'agent-api.json');
    const engine = JSON.parse(readFileSync(discovery, 'utf8')).pid;

    const shell = app.shellPid();
    const x11 = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: app.display } }).toString();
    const window = x11('search', '--onlyvisible', '--name', '^Korvane$').trim().split('\n').pop();
    x11('windowfocus', '--sync', window);
    x11('key', 'ctrl+q');
    const ended = await app.browser.waitUntil(async () => gone(shell) && gone(engine), { timeout: 15000, interval: 100 }).catch(() => false);
    assert.ok(ended, 'the program and its engine did not end on Quit');
    assert.equal(existsSync(discovery), false, 'the discovery file outlived the engine');

    const home = app.home;
    const folders = [app.appDir, join(home, '.local/share/com.korvane.app'), join(home, '.cache/com.korvane.app')];
    for (const dir of folders) assert.equal(statSync(dir).mode & 0o777, 0o700, dir);
    const open = modes(app.appDir).filter(([, mode]) => mode & 0o077);
    assert.deepEqual(open, [], 'files of the application folder readable by others');
  });
});
