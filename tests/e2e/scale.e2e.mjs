// A returning user of 100 channels and about 500,000 archived posts (the
// simulated large world, made by its builder before the start) at 1280 x 820:
// the sidebar lists every channel, a channel far down the list opens from its
// cache, "refresh all" runs through every channel and says how far it is,
// the sidebar's filter finds channels, and the content atlas opens over them.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { harnessAvailable, startKorvane } from './lib/harness.mjs';
import { setPageSize } from './lib/layout.mjs';
import { byTest, gone, shown } from './lib/page.mjs';

const require = createRequire(import.meta.url);
const { buildLargeWorld } = require('../../sidecar/dist/lib/sim/large_world.cjs');

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';
const SEED = 'e2e-scale';
const FEED = '[data-feed-scroll] article[data-msg-id]';

/** The page's cached post ids of a channel, as its feed shows them. */
function cachedIds(browser, handle) {
  return browser.executeAsync((h, done) => {
    window.electronAPI.store.get(`scan:${h}`).then(
      (c) => done(c.posts.slice(0, 20).map((p) => p.rawId)),
      (e) => done({ failed: String(e) }),
    );
  }, handle);
}

/** The channels heading as written (the screen shows it in capitals). */
const heading = (browser) => browser.execute(() => document.querySelector('[data-testid="channels-heading"]').textContent);

/** Whether the feed shows one of `ids`. */
function feedShows(browser, ids) {
  return browser.execute((wanted) => wanted.some((id) => document.querySelector(`[data-feed-scroll] article[data-msg-id="${id}"]`)), ids);
}

describe('100 channels and half a million posts', { skip, timeout: 900_000 }, () => {
  let app;
  after(async () => {
    await app?.stop({ removeHome: true });
  });

  it('lists, switches, refreshes every channel, filters and opens the atlas at 1280 x 820', async () => {
    const home = mkdtempSync(join(tmpdir(), 'korvane-e2e-scale-'));
    const world = await buildLargeWorld(join(home, '.local', 'share', 'Korvane'), { seed: SEED });
    assert.equal(world.handles.length, 100);
    assert.ok(world.posts > 400_000, `${world.posts} posts`);
    app = await startKorvane({ name: 'scale', home, env: { KORVANE_SIM_WORLD: 'large', KORVANE_SIM_SEED: SEED, KORVANE_SIM_LATENCY_MS: '200' } });
    const { browser } = app;
    await setPageSize(app, 1280, 820);

    // Every channel in the sidebar, the first one open from its cache.
    await shown(browser, FEED, 60000);
    assert.equal(await heading(browser), 'Channels · 100');
    const rows = await browser.execute(() => [...document.querySelectorAll('[data-testid="channel-row"]')].map((r) => r.getAttribute('data-handle')));
    assert.deepEqual(rows, world.handles);
    await app.screenshot('scale-sidebar-1280x820');

    // A channel far down the list: its row scrolls into view and its feed comes from its cache.
    const far = world.handles[83];
    const ids = await cachedIds(browser, far);
    assert.ok(Array.isArray(ids) && ids.length === 20, JSON.stringify(ids));
    const row = await browser.$(`${byTest('channel-row')}[data-handle="${far}"]`);
    await row.scrollIntoView();
    await row.click();
    await browser.waitUntil(() => feedShows(browser, ids), { timeout: 20000, timeoutMsg: `the feed of ${far} did not show` });
    assert.equal(await row.getAttribute('aria-current'), 'page');
    await app.screenshot('scale-switched-1280x820');

    // Refresh all: the sidebar says how far it is, then the cycle ends with every channel done.
    await (await browser.$(byTest('refresh-all'))).click();
    const progress = await shown(browser, byTest('refresh-all-progress'), 20000);
    assert.match(await progress.getText(), /^Refreshing \d+ \/ 100/);
    await app.screenshot('scale-refreshing-1280x820');
    await gone(browser, byTest('refresh-all-progress'), 180000);
    const status = await browser.executeAsync((done) => {
      window.electronAPI.telethon.execute('refresh_all_status').then(done, (e) => done({ failed: String(e) }));
    });
    assert.deepEqual(status, { running: false, done: 0, total: 0, failed: 0 });
    assert.equal(await (await browser.$(byTest('refresh-all'))).getAttribute('disabled'), null);
    // The open channel's feed is still there after its cache took the cycle's posts.
    assert.ok(await feedShows(browser, ids));

    // The filter: the editions of one channel.
    await (await browser.$(byTest('channel-filter'))).setValue('kino');
    await browser.waitUntil(async () => /^Channels · \d+ \/ 100$/.test(await heading(browser)), { timeout: 5000 });
    const found = await browser.execute(() => [...document.querySelectorAll('[data-testid="channel-row"]')].map((r) => r.getAttribute('data-handle')));
    assert.deepEqual(found, world.handles.filter((h) => h.includes('kino')));
    assert.ok(found.length > 1);
    await app.screenshot('scale-filtered-1280x820');
    await (await browser.$(byTest('channel-filter'))).clearValue();
    await (await browser.$(byTest('channel-filter'))).setValue(' ');

    // The content atlas opens over every channel and reports its work.
    await (await shown(browser, '[data-action="atlas"]')).click();
    await shown(browser, '[data-atlas-overlay]', 20000);
    await shown(browser, '[data-atlas-map]', 20000);
    await app.screenshot('scale-atlas-1280x820');
    await (await browser.$('button[title="Назад"]')).click();
    await gone(browser, '[data-atlas-overlay]');
  });
});
