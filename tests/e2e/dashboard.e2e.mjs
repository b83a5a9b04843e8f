// The channel dashboard with the real shell and the simulated Telegram: a first
// scan fills it, the background pass streams in, Shift-click re-scans, the feed
// grows as it scrolls, a post opens in the drawer, failing channels and the
// offline state raise their banners, and a restart shows the cache at once.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from 'webdriverio';
import { harnessAvailable, startKorvane } from './lib/harness.mjs';
import { byTest, signIn, sleep, shown, gone } from './lib/page.mjs';

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';

const sim = {
  KORVANE_SIM_LATENCY_MS: '150',
  // Slow enough batches that the pass can be watched while it runs (50 batches, about 10 s).
  KORVANE_SIM_BATCH_MS: '200',
};


/** [rendered, total] of the feed's count label ("Posts feed · 10 / 200"). */
async function feedCount(browser) {
  const text = await browser.execute(() => document.querySelector('[data-feed-count]')?.textContent ?? '');
  const m = /(\d+)\s*\/\s*(\d+)/.exec(text);
  return m ? [Number(m[1]), Number(m[2])] : [0, 0];
}

const cardCount = (browser) => browser.execute(() => document.querySelectorAll('[data-feed-scroll] article[data-msg-id]').length);
const bannerType = (browser) => browser.execute(() => document.querySelector('[data-banner]')?.getAttribute('data-banner') ?? null);
const barWidth = (browser) =>
  browser.execute(() => parseFloat(document.querySelector('[data-testid="bg-sync-bar"]')?.style.width ?? '-1'));

async function addChannel(browser, handle) {
  await browser.keys([Key.Ctrl, 'n']);
  const field = await shown(browser, byTest('add-channel-handle'));
  await field.click();
  await field.setValue(handle);
  await (await browser.$(byTest('add-channel-continue'))).click();
  await (await shown(browser, byTest('add-channel-confirm'))).click();
  await gone(browser, byTest('add-channel-dialog'));
}

async function selectChannel(browser, handle) {
  await (await shown(browser, `${byTest('channel-row')}[data-handle="${handle}"]`)).click();
  await browser.waitUntil(async () => (await browser.execute(() => document.querySelector('[data-dashboard] header')?.textContent ?? '')).includes(handle), {
    timeout: 10000,
    timeoutMsg: `${handle} was not opened`,
  });
}

describe('channel dashboard', { skip, timeout: 400_000 }, () => {
  let app;
  after(async () => {
    await app?.stop({ removeHome: true });
  });

  it('scans, streams the background pass, re-scans, opens posts and shows failures', async () => {
    app = await startKorvane({ name: 'dashboard', env: sim });
    const { browser } = app;
    await signIn(browser);

    // First open without cache: a scan of 200 posts fills the dashboard.
    await browser.waitUntil(async () => (await feedCount(browser))[1] >= 200, { timeout: 30000, timeoutMsg: 'the first scan did not fill the feed' });
    assert.equal(await cardCount(browser), 10);
    const postsInRange = Number(await (await browser.$('[data-kpi="kpi.postsRanged"] [data-kpi-value]')).getText());
    assert.ok(postsInRange > 0, 'no posts in the 30-day range');
    assert.match(await (await browser.$('[data-card="top"] [data-hint]')).getText(), /\d+ POSTS/i);
    assert.notEqual(await (await browser.$('[data-best-window]')).getText(), 'Not enough data');

    // The background pass: the sidebar's bar moves and the feed's total grows past 200.
    await shown(browser, byTest('bg-sync'), 20000);
    const w1 = await barWidth(browser);
    await browser.waitUntil(async () => (await barWidth(browser)) > w1, { timeout: 20000, timeoutMsg: 'the background bar did not move' });
    await app.screenshot('dashboard-1-background-pass');
    await browser.waitUntil(async () => (await feedCount(browser))[1] > 200, { timeout: 20000, timeoutMsg: 'background posts were not merged' });
    await gone(browser, byTest('bg-sync'), 60000);
    const afterPass = (await feedCount(browser))[1];
    assert.ok(afterPass > 500, `the view holds ${afterPass} posts after the pass`);
    await app.screenshot('dashboard-2-after-pass');

    // Shift held over Refresh shows the full re-scan face; the Shift-click scans again.
    // Raw actions keep Shift held between commands (webdriverio's own helpers release it).
    const refresh = await browser.$('[data-action="refresh"]');
    await browser.performActions([browser.action('key').down(Key.Shift).toJSON(), browser.action('pointer').move({ origin: refresh }).toJSON()]);
    await browser.waitUntil(async () => (await refresh.getText()) === 'Full re-scan', { timeout: 5000, timeoutMsg: 'no full re-scan face' });
    await app.screenshot('dashboard-3-full-rescan-face');
    await browser.performActions([browser.action('pointer').move({ origin: refresh }).down().up().toJSON()]);
    await browser.releaseActions();
    // Only a scan starts a new background pass; its view restarts from the scan's 200 posts.
    await shown(browser, byTest('bg-sync'), 20000);
    assert.ok((await feedCount(browser))[1] < afterPass, 'the re-scan kept the old posts');
    await gone(browser, byTest('bg-sync'), 60000);

    // A plain click refreshes the visible posts and cuts the view to the cache limit.
    await (await browser.$('[data-action="refresh"]')).click();
    await browser.waitUntil(async () => (await feedCount(browser))[1] === 500, { timeout: 20000, timeoutMsg: 'the scoped refresh did not cut the view to 500' });

    // Scrolling the feed renders more cards.
    await browser.execute(() => {
      const box = document.querySelector('[data-feed-scroll]');
      box.scrollTop = box.scrollHeight;
    });
    await browser.waitUntil(async () => (await cardCount(browser)) > 10, { timeout: 10000, timeoutMsg: 'scrolling did not render more cards' });

    // A channel whose account reads post statistics: cards get view curves, the drawer a chart.
    await addChannel(browser, '@indie_dev_notes');
    await selectChannel(browser, '@indie_dev_notes');
    await browser.waitUntil(async () => (await feedCount(browser))[1] >= 100, { timeout: 30000, timeoutMsg: 'indie_dev_notes was not scanned' });
    await browser.waitUntil(
      async () => browser.execute(() => document.querySelectorAll('[data-feed-scroll] [data-view-curve="drawn"]').length > 0),
      { timeout: 20000, timeoutMsg: 'no view curve in the cards' },
    );
    await app.screenshot('dashboard-4-stats-channel');
    await (await browser.$('[data-feed-scroll] article[data-msg-id]:nth-of-type(2)')).click();
    await shown(browser, '[data-post-drawer]');
    await shown(browser, '[data-post-drawer] [data-view-curve="loaded"] svg', 15000);
    assert.match(await (await browser.$('[data-post-drawer] [data-benchmark]')).getText(), /This post is in the top \d+% by views across the last \d+ loaded posts\./);
    await app.screenshot('dashboard-5-post-drawer');
    await browser.keys([Key.Escape]);
    await gone(browser, '[data-post-drawer]');

    // Channels that fail show their banners.
    for (const [handle, type] of [
      ['@private_lounge', 'channelPrivate'],
      ['@flood_wait_demo', 'rateLimit'],
      ['@lost_connection', 'connection'],
    ]) {
      await addChannel(browser, handle);
      await selectChannel(browser, handle);
      await browser.waitUntil(async () => (await bannerType(browser)) === type, { timeout: 20000, timeoutMsg: `${handle} showed no ${type} banner` });
      await app.screenshot(`dashboard-6-banner-${type}`);
    }

    // Offline: a refresh sends nothing and says so; coming back online retries.
    await selectChannel(browser, '@techpulse_daily');
    await browser.waitUntil(async () => (await feedCount(browser))[1] > 0, { timeout: 10000, timeoutMsg: 'the cached channel did not show' });
    await browser.execute(() => window.dispatchEvent(new Event('offline')));
    await (await browser.$('[data-action="refresh"]')).click();
    await browser.waitUntil(async () => (await bannerType(browser)) === 'connection', { timeout: 5000, timeoutMsg: 'no offline banner' });
    assert.match(await (await browser.$('[data-banner]')).getText(), /You're offline\. Showing the last cached snapshot\./);
    assert.match(await (await browser.$(byTest('sidebar'))).getText(), /OFFLINE/);
    await app.screenshot('dashboard-7-offline');
    await browser.execute(() => window.dispatchEvent(new Event('online')));
    await gone(browser, '[data-banner]', 15000);

    // A restart shows the cached channel at once: the 500 cached posts, no scan, no background pass.
    await app.restart();
    await shown(app.browser, byTest('sidebar'), 30000);
    await app.browser.waitUntil(async () => (await feedCount(app.browser))[1] > 0, { timeout: 20000, timeoutMsg: 'the cache was not shown after the restart' });
    assert.equal((await feedCount(app.browser))[1], 500);
    await sleep(2000);
    assert.equal((await feedCount(app.browser))[1], 500, 'a scan replaced the cached posts');
    assert.equal(await app.browser.execute((s) => !!document.querySelector(s), byTest('bg-sync')), false, 'a background pass started');
    await app.screenshot('dashboard-8-after-restart');
  });
});
