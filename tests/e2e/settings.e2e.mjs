// Settings journey: open the dialog with Ctrl+",", unlock the Sync tab, verify
// an AI key against a fake provider, start the agent API and call it, clear
// the post caches; screenshots of every tab at both window sizes, with the
// page in English and in Russian (the dialog speaks English in both).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { freePort, harnessAvailable, repoRoot, startKorvane } from './lib/harness.mjs';
import { setPageSize } from './lib/layout.mjs';
import { byTest, gone, shown, signIn } from './lib/page.mjs';
import { startSyncWorld, syncServerMissing } from '../server/lib/sync-server.mjs';

const require = createRequire(import.meta.url);
const { fakeAiProvider } = require(`${repoRoot}/sidecar/testkit/ai_provider.cjs`);

const skip = harnessAvailable() ? syncServerMissing() : 'build/korvane, WebKitWebDriver or Xvfb missing';
const sim = { KORVANE_SIM_LATENCY_MS: '150', KORVANE_SIM_BATCH_MS: '20' };

const GOOD_KEY = 'sk-or-v1-e2e0123456789abcdef0123456789abcdef0123456789abcdef012345';
const TABS = ['account', 'sync', 'appearance', 'ai', 'agentApi', 'shortcuts', 'data', 'about'];

const text = async (browser, id) => (await browser.$(byTest(id))).getText();

/** Reads a stored value through the page's own bridge. */
const stored = (browser, key) => browser.execute(async (k) => window.electronAPI.store.get(k), key);

async function acceptConfirmation(browser) {
  await browser.waitUntil(
    async () => {
      try {
        await browser.getAlertText();
        return true;
      } catch {
        return false;
      }
    },
    { timeout: 5000, timeoutMsg: 'no confirmation box' },
  );
  await browser.acceptAlert();
}

/** Replaces a field's text as a person does: click, select all, type. */
async function typeInto(browser, id, value) {
  const field = await shown(browser, byTest(id));
  await field.click();
  await browser.keys(['Control', 'a']);
  await field.addValue(value);
  return field;
}

/** GET on the agent API through curl, as an agent on this machine would. */
function curl(url, token) {
  const args = ['-s', '-o', '-', '-w', '\n%{http_code}'];
  if (token) args.push('-H', `Authorization: Bearer ${token}`);
  const [body, status] = execFileSync('curl', [...args, url]).toString().split(/\n(?=\d{3}$)/);
  return { status: Number(status), body: body ? JSON.parse(body) : null };
}

/**
 * Checks the open tab for clipped or overlapping text: every line box of text
 * must lie inside the dialog panel and inside every ancestor that hides its
 * overflow, and no two text nodes may share screen area.
 */
function layoutFaults(browser) {
  return browser.execute(() => {
    const panel = document.querySelector('[data-testid="settings"]');
    const faults = [];
    const lines = [];
    const walker = document.createTreeWalker(panel, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const label = node.textContent.trim().slice(0, 40);
      for (const r of range.getClientRects()) {
        if (r.width < 1 || r.height < 1) continue;
        for (let el = node.parentElement; el && el !== document.body; el = el.parentElement) {
          const style = getComputedStyle(el);
          const box = el.getBoundingClientRect();
          if (style.overflowX !== 'visible' && (r.left < box.left - 1 || r.right > box.right + 1)) faults.push(`clipped across: ${label}`);
          // Vertical overflow of a scrolling box is scrolled, not clipped; text out of view is skipped below.
          if (style.overflowY === 'hidden' && (r.top < box.top - 1 || r.bottom > box.bottom + 1)) faults.push(`clipped below: ${label}`);
          if (el === panel) break;
        }
        lines.push({ r, node, label });
      }
    }
    const scroller = panel.querySelector('.korvane-scroll').getBoundingClientRect();
    const visible = lines.filter(({ r, node }) => !panel.querySelector('.korvane-scroll').contains(node) || (r.bottom > scroller.top && r.top < scroller.bottom));
    for (let i = 0; i < visible.length; i++) {
      for (let j = i + 1; j < visible.length; j++) {
        const a = visible[i];
        const b = visible[j];
        if (a.node === b.node) continue;
        const x = Math.min(a.r.right, b.r.right) - Math.max(a.r.left, b.r.left);
        const y = Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top);
        if (x > 1 && y > 1) faults.push(`overlap: ${a.label} / ${b.label}`);
      }
    }
    return [...new Set(faults)];
  });
}

/** Screenshots every tab under `name` and checks each for clipped or overlapping text. */
async function shootTabs(app, name) {
  for (const tab of TABS) {
    await (await shown(app.browser, byTest(`settings-tab-${tab}`))).click();
    await shown(app.browser, byTest(`settings-panel-${tab}`));
    await app.screenshot(`settings-${name}-${tab}`);
    assert.deepEqual(await layoutFaults(app.browser), [], `${name} ${tab}`);
  }
}

/** Points the sync client at the sync server, saves a node token and pushes every cached channel. */
async function pushToSyncServer(browser, server, channels) {
  const [nodeToken, readerToken] = await Promise.all([server.nodeToken('e2e-desktop'), server.readerToken('e2e-cloud')]);
  await typeInto(browser, 'sync-server-url', server.url);
  await typeInto(browser, 'sync-node-token', nodeToken);
  await (await browser.$(byTest('settings-title'))).click(); // leaving the field saves it
  await shown(browser, byTest('sync-saved'));
  await (await shown(browser, byTest('sync-now'))).click();
  await shown(browser, byTest('sync-result'), 30000);
  const lines = await browser.execute(() => [...document.querySelectorAll('[data-testid="sync-result-line"]')].map((l) => l.textContent));
  const line = lines.find((l) => l.startsWith(`✓ ${channels[0].handle} — `));
  const sent = Number(/ — (\d+) posts sent$/.exec(line || '')?.[1]);
  assert.ok(sent > 0, lines.join('\n'));
  // The server holds every post the page reports sent.
  const { body: pushed } = await server.read(`/api/v1/channels/${channels[0].handle.slice(1)}`, readerToken);
  assert.equal(pushed.posts, sent, JSON.stringify(pushed));
}

describe('settings journey', { skip, timeout: 900_000 }, () => {
  let app;
  let provider;
  let syncServer;
  before(async () => {
    provider = await fakeAiProvider({ key: GOOD_KEY, keys: { [GOOD_KEY]: { status: 200, body: { data: { label: 'e2e', limit: null, limit_remaining: null, usage: 0 } } } } });
    syncServer = await startSyncWorld();
  });
  after(async () => {
    await app?.screenshot('settings-last').catch(() => {});
    await app?.stop({ removeHome: true });
    await provider?.close();
    await syncServer?.close();
  });

  it('opens Settings, unlocks Sync, verifies a key, runs the agent API and clears the cache', async () => {
    app = await startKorvane({ name: 'settings', env: { ...sim, KORVANE_AI_BASE_URL: provider.baseUrl } });
    const { browser } = app;
    await signIn(browser);

    // The first channel is scanned and cached before its cache is cleared below.
    const channels = await browser.waitUntil(async () => {
      const list = await stored(browser, 'channels');
      const first = Array.isArray(list) && list[0] ? await stored(browser, `scan:${list[0].handle}`) : null;
      return first?.posts?.length ? list : false;
    }, { timeout: 60000, interval: 500, timeoutMsg: 'the first channel was never cached' });

    // Ctrl+"," opens the dialog on the Account tab.
    await browser.keys(['Control', ',']);
    await shown(browser, byTest('settings'));
    assert.equal(await text(browser, 'settings-title'), 'Account');
    assert.equal(await text(browser, 'account-status'), 'Connected');
    assert.equal(await text(browser, 'account-credentials'), 'configured');
    assert.equal(await (await browser.$(byTest('settings-tab-sync'))).isExisting(), false);

    // The unlock code typed anywhere reveals Sync right after Account and remembers it.
    await browser.keys('qoxvu'.split(''));
    await shown(browser, byTest('settings-panel-sync'));
    const tabs = await browser.execute(() => [...document.querySelectorAll('[data-testid^="settings-tab-"]')].map((b) => b.dataset.testid));
    assert.deepEqual(tabs.slice(0, 2), ['settings-tab-account', 'settings-tab-sync']);
    assert.equal(await stored(browser, 'syncUnlocked'), true);
    assert.equal(await (await browser.$(byTest('sync-server-url'))).getValue(), 'http://127.0.0.1:3017');

    // The sync client pushes the cached channels to a sync server on this machine.
    await pushToSyncServer(browser, syncServer, channels);

    // A refused key, then one the provider accepts.
    await (await browser.$(byTest('settings-tab-ai'))).click();
    assert.equal(await text(browser, 'ai-status'), 'No key');
    await typeInto(browser, 'ai-key', 'sk-or-v1-wrong');
    await (await browser.$(byTest('ai-verify'))).click();
    await browser.waitUntil(async () => (await text(browser, 'ai-outcome')) === 'Invalid key — OpenRouter rejected it (401).', { timeout: 20000 });
    await typeInto(browser, 'ai-key', GOOD_KEY);
    await browser.keys(['Enter']);
    await browser.waitUntil(async () => (await text(browser, 'ai-outcome')) === '✓ verified', { timeout: 20000, timeoutMsg: 'the key was not verified' });
    await browser.waitUntil(async () => (await text(browser, 'ai-status')) === 'Connected & verified', { timeout: 10000 });
    assert.equal(await (await browser.$(byTest('ai-key'))).getValue(), '');
    assert.equal(await text(browser, 'ai-key-hint'), 'sk-or-v1-…2345');
    assert.deepEqual(provider.requests.map((r) => r.auth), ['Bearer sk-or-v1-wrong', `Bearer ${GOOD_KEY}`]);

    // The agent API on a port of our choosing, called with and without its token.
    const port = await freePort();
    await (await browser.$(byTest('settings-tab-agentApi'))).click();
    assert.equal(await text(browser, 'agent-status'), 'Stopped');
    await typeInto(browser, 'agent-port', `${port}x`);
    assert.equal(await (await browser.$(byTest('agent-port'))).getValue(), String(port));
    await (await browser.$(byTest('agent-toggle'))).click();
    await browser.waitUntil(async () => (await text(browser, 'agent-status')) === 'Running', { timeout: 20000, timeoutMsg: 'the agent API did not start' });
    const address = await text(browser, 'agent-address');
    assert.equal(address, `http://127.0.0.1:${port}`);
    const discoveryFile = await text(browser, 'agent-config-file');
    assert.equal(statSync(discoveryFile).mode & 0o777, 0o600);
    const { token } = JSON.parse(readFileSync(discoveryFile, 'utf8'));
    assert.ok(!(await text(browser, 'agent-token')).includes(token), 'the token is not shown in full');
    assert.equal(curl(`${address}/v1/health`).status, 401);
    const health = curl(`${address}/v1/health`, token);
    assert.equal(health.status, 200);
    assert.equal(health.body.ok, true);
    const listed = curl(`${address}/v1/channels`, token);
    assert.equal(listed.status, 200);
    assert.ok(listed.body.channels.some((c) => c.handle === channels[0].handle));

    // Clearing deletes every post cache and keeps the list and the account.
    await (await browser.$(byTest('settings-tab-data'))).click();
    assert.equal(await text(browser, 'data-channel-count'), String(channels.length));
    assert.equal(await text(browser, 'data-cache-location'), app.appDir);
    await (await browser.$(byTest('clear-cache'))).click();
    await acceptConfirmation(browser);
    await shown(browser, byTest('cache-cleared'), 20000);
    for (const c of channels) assert.equal(await stored(browser, `scan:${c.handle}`), null, c.handle);
    assert.deepEqual((await stored(browser, 'channels')).map((c) => c.handle), channels.map((c) => c.handle));
    assert.equal((await stored(browser, 'telegramAuth')).authorized, true);

    // Every tab at the large window in English, at the smallest window in Russian.
    await shootTabs(app, '1280-en');
    await setPageSize(app, 1024, 700);
    await shootTabs(app, '1024-en');
    await (await browser.$(byTest('settings-tab-appearance'))).click();
    await (await shown(browser, 'button[data-lang="ru"]')).click();
    // The page behind the dialog turns Russian at once; the dialog itself stays in English.
    const refreshLabel = () => browser.execute(() => document.querySelector('[data-action="refresh"]')?.textContent);
    await browser.waitUntil(async () => (await refreshLabel()) === 'Обновить', { timeout: 5000, timeoutMsg: 'the page did not turn Russian' });
    assert.equal(await stored(browser, 'language'), 'ru');
    assert.equal(await text(browser, 'settings-title'), 'Appearance');
    await shootTabs(app, '1024-ru');
    await setPageSize(app, 1280, 820);
    await shootTabs(app, '1280-ru');

    // Esc closes; the dialog opens again from the gear button on the last tab.
    await browser.keys(['Escape']);
    await gone(browser, byTest('settings'));
    await (await browser.$(byTest('open-settings'))).click();
    await shown(browser, byTest('settings'));
    assert.equal(await text(browser, 'settings-title'), 'About');

    // The server stops when asked, and the discovery file goes with it.
    await (await browser.$(byTest('settings-tab-agentApi'))).click();
    await (await shown(browser, byTest('agent-toggle'))).click();
    await browser.waitUntil(async () => (await text(browser, 'agent-status')) === 'Stopped', { timeout: 20000 });
    assert.throws(() => statSync(discoveryFile), /ENOENT/);
  });
});
