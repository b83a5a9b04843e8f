// Smoke test of the shell: the page, the window, media through both schemes,
// refusals, events and drag regions, on the real shell under WebDriver.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorvane } from './lib/harness.mjs';

// A 1×1 PNG.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

const fileUrl = (path) => 'korvane-file://' + path.split('/').map(encodeURIComponent).join('/');

describe('shell', { timeout: 120000 }, () => {
  let app;
  let home;
  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'korvane-e2e-shell-'));
    const korvaneDir = join(home, '.local/share/Korvane');
    mkdirSync(join(korvaneDir, 'media/thumbs'), { recursive: true });
    writeFileSync(join(korvaneDir, 'media/thumbs/pic one.png'), PIXEL);
    writeFileSync(join(korvaneDir, 'beside.png'), PIXEL);
    app = await startKorvane({ name: 'shell', home });
  });
  after(async () => {
    await app?.stop({ removeHome: true });
  });

  // Resolves with 'load' or 'error' for an image source in the page.
  const loadImage = (src) =>
    app.browser.executeAsync((s, done) => {
      const img = new Image();
      img.onload = () => done(img.naturalWidth > 0 ? 'load' : 'empty');
      img.onerror = () => done('error');
      img.src = s;
    }, src);

  const invoke = (cmd, args) =>
    app.browser.executeAsync(
      (c, a, done) =>
        window.__KORVANE_IPC__.invoke(c, a).then(
          (value) => done({ ok: true, value }),
          (e) => done({ ok: false, message: e instanceof Error ? e.message : `not an Error: ${e}` }),
        ),
      cmd,
      args,
    );

  it('loads the document from the app origin with title "Korvane"', async () => {
    assert.equal(await app.browser.getTitle(), 'Korvane');
    assert.match(await app.browser.getUrl(), /^korvane:\/\/localhost\//);
    const root = await app.browser.execute(() => !!document.getElementById('root'));
    assert.equal(root, true);
  });

  it('opens the page at 1280 × 820 on the dark background', async () => {
    const [width, height, background] = await app.browser.execute(() => [
      innerWidth,
      innerHeight,
      getComputedStyle(document.body).backgroundColor,
    ]);
    assert.deepEqual([width, height], [1280, 820]);
    assert.equal(background, 'rgb(15, 17, 21)');
  });

  // Real X input and window properties, as a desktop sees the window.
  const x11 = (program, args) =>
    execFileSync(program, args, { env: { ...process.env, DISPLAY: app.display } }).toString();
  const windowId = () => x11('xdotool', ['search', '--onlyvisible', '--name', '^Korvane$']).trim().split('\n').pop();

  it('keeps the page at least 1024 × 700: the window asks for that minimum', async () => {
    const hints = x11('xprop', ['-id', windowId(), 'WM_NORMAL_HINTS']);
    const [, minWidth, minHeight] = /minimum size: (\d+) by (\d+)/.exec(hints) ?? [];
    const rect = await app.browser.getWindowRect();
    const menuBar = rect.height - 820; // the window holds the menu bar above the page
    assert.equal(Number(minWidth), 1024);
    assert.equal(Number(minHeight) - menuBar, 700);
  });

  it('sends menu:add-channel with a null payload on Ctrl+N', async () => {
    await app.browser.execute(() => {
      window.__addChannel = [];
      return window.__KORVANE_IPC__.listen('menu:add-channel', (p) => window.__addChannel.push(p));
    });
    x11('xdotool', ['windowfocus', '--sync', windowId()]);
    x11('xdotool', ['key', 'ctrl+n']);
    await app.browser.waitUntil(async () => (await app.browser.execute(() => window.__addChannel.length)) > 0, {
      timeout: 5000,
      timeoutMsg: 'no menu:add-channel event',
    });
    assert.deepEqual(await app.browser.execute(() => window.__addChannel), [null]);
  });

  it('lets the page take keys first: typing reaches a field once, a prevented Ctrl+N fires no menu item', async () => {
    await app.browser.execute(() => {
      window.__addChannel = [];
      const input = document.createElement('input');
      input.id = 'key-probe';
      input.addEventListener('keydown', (e) => {
        if (e.ctrlKey && e.key.toLowerCase() === 'n') e.preventDefault();
      });
      document.body.appendChild(input);
      input.focus();
    });
    x11('xdotool', ['windowfocus', '--sync', windowId()]);
    x11('xdotool', ['type', '--delay', '30', 'ab']);
    x11('xdotool', ['key', 'ctrl+n']);
    await new Promise((r) => setTimeout(r, 800));
    const [value, events] = await app.browser.execute(() => {
      const input = document.getElementById('key-probe');
      const out = [input.value, window.__addChannel];
      input.remove();
      return out;
    });
    assert.equal(value, 'ab');
    assert.deepEqual(events, []);
  });

  it('tells the page its media folder', async () => {
    assert.deepEqual(await invoke('get_media_dir', {}), { ok: true, value: join(app.appDir, 'media') });
  });

  it('loads a media image through the local-file scheme and korvane-media', async () => {
    const path = join(app.appDir, 'media/thumbs/pic one.png');
    assert.equal(await loadImage(fileUrl(path)), 'load');
    assert.equal(await loadImage('korvane-media://thumbs/pic%20one.png'), 'load');
  });

  it('refuses media outside the media folder', async () => {
    const media = join(app.appDir, 'media');
    for (const src of [
      'korvane-media://../beside.png',
      'korvane-media://%2e%2e/beside.png',
      'korvane-media://thumbs/..%2F..%2Fbeside.png',
      fileUrl(join(app.appDir, 'beside.png')),
      fileUrl(media) + '/%2e%2e/beside.png',
      'korvane-file://' + media + '/..%2Fbeside.png',
    ]) {
      assert.equal(await loadImage(src), 'error', src);
    }
  });

  it('refuses unknown commands and operations not granted to main', async () => {
    assert.deepEqual(await invoke('delete_everything', {}), {
      ok: false,
      message: 'command delete_everything not found',
    });
    assert.deepEqual(await invoke('plugin:window|set_size', { width: 10, height: 10 }), {
      ok: false,
      message: 'plugin:window|set_size not allowed on window "main"',
    });
    assert.deepEqual(await invoke('plugin:shell|spawn', { program: 'sh' }), {
      ok: false,
      message: 'plugin:shell|spawn not allowed on window "main"',
    });
    const size = await app.browser.execute(() => [innerWidth, innerHeight]);
    assert.deepEqual(size, [1280, 820]);
  });

  it('answers open_external with null whatever the text, and rejects a call without a url', async () => {
    for (const url of ['/usr/bin/xterm', '', 'file:///etc/passwd']) {
      assert.deepEqual(await invoke('open_external', { url }), { ok: true, value: null }, url);
    }
    assert.deepEqual(await invoke('open_external', {}), {
      ok: false,
      message: 'invalid args `url` for command `open_external`: command open_external missing required key url',
    });
  });

  it('delivers events to registrations until they are removed', async () => {
    const received = await app.browser.executeAsync((done) => {
      const ipc = window.__KORVANE_IPC__;
      const got = [];
      ipc.listen('smoke:ping', (p) => got.push(p)).then(async (id) => {
        await ipc.invoke('plugin:event|emit', { event: 'smoke:ping', payload: { n: 1 } });
        await new Promise((r) => setTimeout(r, 300));
        await ipc.unlisten('smoke:ping', id);
        await ipc.invoke('plugin:event|emit', { event: 'smoke:ping', payload: { n: 2 } });
        await new Promise((r) => setTimeout(r, 300));
        done({ id, got });
      });
    });
    assert.equal(typeof received.id, 'number');
    assert.deepEqual(received.got, [{ n: 1 }]);
  });

  it('turns presses on drag regions into drags and leaves controls alone', async () => {
    // detail 0 presses run the walk without moving the window; a handled
    // press has its default action suppressed.
    const decisions = await app.browser.execute(() => {
      const host = document.createElement('div');
      host.innerHTML = `
        <div id="strip" data-korvane-drag-region="true"><span id="strip-child">t</span>
          <button id="strip-button">b</button></div>
        <div id="deep" data-korvane-drag-region="deep"><span id="deep-child">t</span>
          <div data-korvane-drag-region="false"><span id="off-child">t</span></div></div>
        <div id="plain"><div role="button"><span id="role-child">t</span></div></div>`;
      document.body.appendChild(host);
      const pressed = (id) => {
        const ev = new MouseEvent('mousedown', { button: 0, detail: 0, bubbles: true, cancelable: true });
        document.getElementById(id).dispatchEvent(ev);
        return ev.defaultPrevented;
      };
      const out = {};
      for (const id of ['strip', 'strip-child', 'strip-button', 'deep', 'deep-child', 'off-child', 'plain', 'role-child']) {
        out[id] = pressed(id);
      }
      host.remove();
      return out;
    });
    assert.deepEqual(decisions, {
      strip: true,
      'strip-child': false,
      'strip-button': false,
      deep: true,
      'deep-child': true,
      'off-child': false,
      plain: false,
      'role-child': false,
    });
  });

  it('saves a screenshot under build/', async () => {
    const file = await app.screenshot('shell-smoke');
    const bytes = readFileSync(file);
    assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
    assert.ok(bytes.length > 1000);
  });

  it('on Quit, waits for the page to put away what it holds before the program ends', async () => {
    // A page write that only starts 800 ms after the close was asked for.
    await app.browser.execute(() => {
      const ipc = window.__KORVANE_IPC__;
      ipc.beforeClose(() => new Promise((r) => setTimeout(r, 800)).then(() => ipc.invoke('store_set', { key: 'closeProbe', value: 42 })));
    });
    const shell = app.shellPid();
    x11('xdotool', ['windowfocus', '--sync', windowId()]);
    x11('xdotool', ['key', 'ctrl+q']);
    const ended = await app.browser
      .waitUntil(async () => {
        try {
          process.kill(shell, 0);
          return false;
        } catch {
          return true;
        }
      }, { timeout: 15000, interval: 100 })
      .catch(() => false);
    assert.ok(ended, 'the program did not end on Quit');
    await app.restart();
    assert.deepEqual(await invoke('store_get', { key: 'closeProbe' }), { ok: true, value: 42 });
  });
});
