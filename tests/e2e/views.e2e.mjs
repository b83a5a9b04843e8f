// Journeys through the channel view's full-width screens: top posts, the ad
// assistant, the CSV export through the real save dialog, and tag groups.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { harnessAvailable, startKorvane } from './lib/harness.mjs';
import { byTest, signIn, sleep, shown } from './lib/page.mjs';

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';
const DAY = 86_400_000;

// The simulated clock stands three days back, so the last 24 hours hold no post
// while the 30-day range is full.
const simNow = new Date(Date.now() - 3 * DAY).toISOString();
const sim = {
  KORVANE_SIM_NOW: simNow,
  KORVANE_SIM_LATENCY_MS: '150',
  KORVANE_SIM_BATCH_MS: '20',
};


async function typeInto(browser, selector, text) {
  const el = await shown(browser, selector);
  await el.click();
  await browser.keys(['Control', 'a']);
  await browser.keys(text.split(''));
}

/** Reads [rawId, attributes…] of the rows of a ranked list, top to bottom. */
function rows(browser, root, ...attrs) {
  return browser.execute(
    (sel, names) =>
      [...document.querySelectorAll(`${sel} button[data-raw-id]`)].map((r) => [
        Number(r.getAttribute('data-raw-id')),
        ...names.map((n) => Number(r.getAttribute(n))),
        r.getAttribute('aria-pressed') === 'true',
      ]),
    root,
    attrs,
  );
}

const nonIncreasing = (values) => values.every((v, i) => i === 0 || values[i - 1] >= v);

/** A count in the compact format ("1.23M", "12.3k", "9,999") back as a number. */
function parseCompact(text) {
  const m = /([\d.,]+)\s*([kM]?)/.exec(text);
  if (!m) return NaN;
  const n = Number(m[1].replace(/,/g, ''));
  return m[2] === 'M' ? n * 1e6 : m[2] === 'k' ? n * 1e3 : n;
}

/** Splits CSV text into records of fields (quoted fields may hold "" and line breaks). */
function parseCsv(text) {
  const records = [];
  let fields = [];
  let i = 0;
  while (i < text.length) {
    assert.equal(text[i], '"', `field at ${i} is not quoted`);
    let value = '';
    i++;
    for (;;) {
      const q = text.indexOf('"', i);
      assert.notEqual(q, -1, 'unterminated field');
      value += text.slice(i, q);
      if (text[q + 1] === '"') {
        value += '"';
        i = q + 2;
      } else {
        i = q + 1;
        break;
      }
    }
    fields.push(value);
    if (text[i] === ',') i++;
    else {
      assert.equal(text[i], '\n', `record end at ${i} is not LF`);
      records.push(fields);
      fields = [];
      i++;
    }
  }
  return records;
}

/** Waits for a window that was not there before and returns its id. */
async function newWindow(app, before, timeout = 15000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const extra = app.windows().filter((w) => !before.includes(w));
    if (extra.length) return extra[extra.length - 1];
    await sleep(100);
  }
  throw new Error('the save dialog did not open');
}

/** Answers the open save dialog: keeps the proposed name and puts the folder before it. */
function saveInto(display, win, folder) {
  const xdo = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });
  xdo('windowfocus', '--sync', win);
  xdo('key', '--clearmodifiers', 'Home');
  xdo('type', '--delay', '15', `${folder}/`);
  xdo('key', '--clearmodifiers', 'Return');
}

async function waitForFile(dir, timeout = 15000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const files = readdirSync(dir);
    if (files.length) {
      await sleep(200); // let the writer finish
      return files;
    }
    await sleep(100);
  }
  throw new Error(`nothing was saved into ${dir}`);
}

describe('top posts, ad assistant, export and tag groups', { skip, timeout: 300_000 }, () => {
  let app;
  const outDir = mkdtempSync(join(tmpdir(), 'korvane-e2e-export-'));
  after(async () => {
    await app?.stop({ removeHome: true });
    rmSync(outDir, { recursive: true, force: true });
  });

  it('walks the ranked screens, exports a CSV and compares a tag group', async () => {
    app = await startKorvane({ name: 'views', env: sim });
    const { browser } = app;
    const display = app.xvfb?.display ?? process.env.DISPLAY;

    // Sign in by phone code; the sample channels then open on the first one.
    await signIn(browser);

    const seeAll = await shown(browser, '//button[text()="See all"]', 40000);
    const postsInRange = async () =>
      Number(await (await browser.$('[data-kpi="kpi.postsRanged"] [data-kpi-value]')).getText());
    await browser.waitUntil(async () => (await postsInRange()) > 3, { timeout: 20000, timeoutMsg: 'no posts in 30d' });
    // The background pass adds posts to the range for a while; the counts below
    // are compared once it has brought in older posts and ended.
    await browser.waitUntil(
      async () => {
        const held = await browser.execute(() => {
          const label = [...document.querySelectorAll('span, div')].find((e) => e.childElementCount === 0 && /^Posts feed · /.test(e.textContent ?? ''));
          return Number(/(\d+)$/.exec(label?.textContent ?? '')?.[1] ?? 0);
        });
        return held > 200 && !(await (await browser.$(byTest('sidebar'))).getText()).includes('bg sync');
      },
      { timeout: 90000, interval: 500, timeoutMsg: 'the background pass did not end' },
    );
    await app.screenshot('views-1-dashboard');

    // Top posts: ranked by views, then by reposts, the selection staying put.
    const count = await postsInRange();
    await seeAll.click();
    await shown(browser, byTest('top-posts-view'));
    assert.match(await (await browser.$(byTest('top-posts-view'))).getText(), new RegExp(`${count} posts · 30d`));
    let top = await rows(browser, byTest('top-posts-view'), 'data-views', 'data-forwards');
    assert.equal(top.length, count);
    assert.ok(nonIncreasing(top.map((r) => r[1])), 'not ranked by views');
    assert.equal(top[0][3], true, 'the first post is not selected');
    const picked = top[2][0];
    await (await browser.$(`${byTest('top-posts-view')} button[data-raw-id="${picked}"]`)).click();
    await shown(browser, `[data-post-detail="${picked}"]`);
    await app.screenshot('views-2-top-posts-by-views');
    await (await browser.$('//button[text()="By reposts"]')).click();
    await browser.waitUntil(async () => {
      top = await rows(browser, byTest('top-posts-view'), 'data-views', 'data-forwards');
      return nonIncreasing(top.map((r) => r[2]));
    }, { timeout: 5000, timeoutMsg: 'not re-ranked by reposts' });
    assert.deepEqual(top.filter((r) => r[3]).map((r) => r[0]), [picked]);
    await shown(browser, `[data-post-detail="${picked}"]`);
    await app.screenshot('views-3-top-posts-by-reposts');
    await (await browser.$('//button[text()="Back to dashboard"]')).click();
    await shown(browser, '[data-dashboard]');

    // Ad assistant: ranked by ad-score; every sort keeps the selected post.
    await (await browser.$('[data-action="ads"]')).click();
    await shown(browser, byTest('ad-assistant'));
    let ads = await rows(browser, byTest('ad-assistant'), 'data-score', 'data-views');
    assert.equal(ads.length, count);
    assert.ok(nonIncreasing(ads.map((r) => r[1])), 'not ranked by ad-score');
    const chosen = ads[ads.length - 1][0];
    await (await browser.$(`${byTest('ad-assistant')} button[data-raw-id="${chosen}"]`)).click();
    await shown(browser, `[data-detail-raw-id="${chosen}"]`);
    for (const label of ['Views', 'Forwards', 'SR', 'Ad-score']) {
      await (await browser.$(`//div[@data-testid="ad-assistant"]//button[text()="${label}"]`)).click();
      await browser.waitUntil(async () => (await browser.$(`//div[@data-testid="ad-assistant"]//button[text()="${label}"]`)).getAttribute('aria-pressed').then((v) => v === 'true'));
      ads = await rows(browser, byTest('ad-assistant'), 'data-score', 'data-views');
      if (label === 'Views') assert.ok(nonIncreasing(ads.map((r) => r[2])), 'not sorted by views');
      assert.deepEqual(ads.filter((r) => r[3]).map((r) => r[0]), [chosen], `selection lost after sorting by ${label}`);
      assert.ok(await (await browser.$(`[data-detail-raw-id="${chosen}"]`)).isDisplayed());
    }
    const detail = await (await browser.$(`[data-detail-raw-id="${chosen}"]`)).getText();
    assert.match(detail, /\/ 100 · ad-score/);
    assert.match(detail, /(WHY THIS POST|Why this post)\s*[A-Z][^]*\.$/);
    await app.screenshot('views-4-ad-assistant');
    await (await browser.$(`${byTest('ad-assistant')} button[title="Back to dashboard"]`)).click();
    await shown(browser, '[data-dashboard]');

    // Export of the 30-day range through the real save dialog.
    const before = app.windows();
    await (await browser.$('[data-action="export"]')).click();
    const dialog = await newWindow(app, before);
    saveInto(display, dialog, outDir);
    const [file] = await waitForFile(outDir);
    const day = new Date().toISOString().slice(0, 10).replace(/-/g, '');
    assert.equal(file, `techpulse_daily-posts-30d-${day}.csv`);
    const bytes = readFileSync(join(outDir, file));
    assert.notDeepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'the file starts with a byte-order mark');
    const text = bytes.toString('utf8');
    assert.ok(text.startsWith('"id","published_at","text","views","reactions","forwards","er_pct","sr_pct","has_media","url"\n'));
    assert.ok(text.endsWith('\n'));
    const records = parseCsv(text);
    assert.equal(records.length, (await postsInRange()) + 1);
    const ids = new Set();
    for (const [id, published, , views, reactions, forwards, er, sr, media, url] of records.slice(1)) {
      ids.add(id);
      assert.match(id, /^\d+$/);
      assert.ok(Date.now() - Date.parse(published) <= 30 * DAY, `${published} is outside 30d`);
      for (const n of [views, reactions, forwards]) assert.match(n, /^\d+$/);
      assert.match(er, /^(0|\d+\.\d)$/);
      assert.match(sr, /^(0|\d+\.\d\d)$/);
      assert.match(media, /^(true|false)$/);
      assert.equal(url, `https://t.me/techpulse_daily/${id}`);
    }
    assert.equal(ids.size, records.length - 1);
    await app.screenshot('views-5-after-export');

    // An empty range refuses to export and says so.
    await (await browser.$('[data-range="24h"]')).click();
    await browser.waitUntil(async () => (await postsInRange()) === 0, { timeout: 5000, timeoutMsg: 'the last 24h hold posts' });
    const beforeEmpty = app.windows();
    await (await browser.$('[data-action="export"]')).click();
    await shown(browser, '//*[contains(text(), "No posts in the selected range to export.")]');
    assert.deepEqual(app.windows(), beforeEmpty, 'a dialog opened for an empty range');
    await app.screenshot('views-6-export-empty-range');
    await (await browser.$('[data-range="30d"]')).click();

    // Tag the opened channel and the never-opened one alike.
    for (const handle of ['@techpulse_daily', '@tehnoblog_ru']) {
      const row = await shown(browser, `${byTest('channel-row')}[data-handle="${handle}"]`);
      await row.moveTo();
      await (await shown(browser, `${byTest('channel-row')}[data-handle="${handle}"] ${byTest('edit-tags')}`)).click();
      await typeInto(browser, `${byTest('tag-editor')} input`, 'tech');
      await browser.keys(['Enter']);
      await browser.keys(['Escape']);
      await (await browser.$(byTest('tag-editor'))).waitForDisplayed({ reverse: true });
    }
    const group = await shown(browser, `${byTest('group-row')}`);
    await group.click();
    await shown(browser, byTest('tag-group-view'));
    const chip = (handle) => browser.$(`${byTest('tag-group-view')} [data-handle="${handle}"]`);
    await browser.waitUntil(async () => (await (await chip('@techpulse_daily')).getAttribute('data-has-data')) === 'true', {
      timeout: 10000,
      timeoutMsg: 'the opened channel has no lime chip',
    });
    assert.equal(await (await chip('@tehnoblog_ru')).getAttribute('data-has-data'), 'false');
    assert.match(await (await chip('@tehnoblog_ru')).getText(), /· no cache/);
    const heading = async () => (await browser.$(byTest('tag-group-view'))).getText();
    assert.match(await heading(), /#tech\s*2 channels · [\d.,]+[kM]? views in window/);
    const single = parseCompact(/channels · ([^ ]+) views/.exec(await heading())[1]);
    assert.equal(await browser.$$(`${byTest('tag-group-view')} svg rect`).length, 30);
    await app.screenshot('views-7-tag-group-one-cached');

    // Opening the grey member fills its cache; the group then sums both.
    await (await chip('@tehnoblog_ru')).click();
    await shown(browser, '[data-dashboard]');
    await shown(browser, '//button[text()="See all"]', 40000);
    await (await browser.$(byTest('group-row'))).click();
    await shown(browser, byTest('tag-group-view'));
    await browser.waitUntil(async () => (await (await chip('@tehnoblog_ru')).getAttribute('data-has-data')) === 'true', {
      timeout: 10000,
      timeoutMsg: 'the second channel stayed grey',
    });
    const summed = parseCompact(/channels · ([^ ]+) views/.exec(await heading())[1]);
    assert.ok(summed > single, `group total ${summed} is not above one channel's ${single}`);
    await (await browser.$(`${byTest('tag-group-view')} [data-range="90d"]`)).click();
    assert.equal(await browser.$$(`${byTest('tag-group-view')} svg rect`).length, 90);
    await (await browser.$('[data-range="30d"]')).click();
    await app.screenshot('views-8-tag-group-summed');
    await (await browser.$('//button[text()="Close group"]')).click();
    await shown(browser, '[data-dashboard]');
    assert.ok(existsSync(join(outDir, file)));
  });
});
