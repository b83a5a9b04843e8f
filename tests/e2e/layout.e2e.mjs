// Every screen at the smallest window (page 1024 × 700) and the default one
// (1280 × 820), in English and Russian: nothing outside the window, nothing
// drawn over something else, no text cut without an ellipsis and a tooltip.
// Screenshots: build/screenshots/layout-<screen>-<lang>-<size>.png.
import { after, describe, it } from 'node:test';
import { harnessAvailable, startKorvane } from './lib/harness.mjs';
import { byTest, gone, shown, sleep } from './lib/page.mjs';
import assert from 'node:assert/strict';
import { layoutAtSizes } from './lib/layout.mjs';

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';
// The QR code stays pending so its screen can be looked at.
const sim = { KORVANE_SIM_LATENCY_MS: '60', KORVANE_SIM_BATCH_MS: '5', KORVANE_SIM_QR_POLL_MS: '400', KORVANE_SIM_QR_POLLS: '100000' };

async function typeInto(browser, selector, text) {
  const el = await shown(browser, selector);
  await el.click();
  await el.setValue(text);
}

describe('layout at the smallest and the default window', { skip, timeout: 900_000 }, () => {
  const apps = [];
  after(async () => {
    for (const app of apps) await app.stop({ removeHome: true });
  });

  for (const lang of ['en', 'ru']) {
    it(`every screen in ${lang === 'en' ? 'English' : 'Russian'}`, async () => {
      const app = await startKorvane({ name: `layout-${lang}`, env: sim });
      apps.push(app);
      const { browser } = app;
      const problems = [];
      const check = async (screen) => problems.push(...(await layoutAtSizes(app, `${screen}-${lang}`)));

      await shown(browser, `button[data-lang="${lang}"]`);
      if (lang === 'en') await check('language-picker');
      await (await browser.$(`button[data-lang="${lang}"]`)).click();

      await shown(browser, byTest('api-id'));
      await check('login-api');
      await (await browser.$(byTest('api-id'))).setValue('2040');
      await (await browser.$(byTest('api-hash'))).setValue('b18441a1ff607e10a989891a5462e627');
      await (await browser.$(byTest('login-continue'))).click();
      await shown(browser, byTest('use-phone'));
      await check('login-qr');
      await (await browser.$(byTest('use-phone'))).click();
      await shown(browser, byTest('phone'));
      await check('login-phone');
      // Numbers ending in 7 have a cloud password in the simulated world.
      await typeInto(browser, byTest('phone'), '+1 555 010 0107');
      await (await browser.$(byTest('send-code'))).click();
      await shown(browser, byTest('code-box-0'));
      await check('login-code');
      await (await browser.$(byTest('code-box-0'))).click();
      await browser.keys('12345'.split(''));
      await (await browser.$(byTest('verify-code'))).click();
      await shown(browser, byTest('password'));
      await check('login-password');
      await typeInto(browser, byTest('password'), 'korvane2fa');
      await (await browser.$(byTest('verify-password'))).click();
      await shown(browser, byTest('sidebar'), 30000);

      // The channel view once the first scan has landed and the background pass ended.
      await shown(browser, '[data-dashboard]', 40000);
      await browser.waitUntil(async () => !(await (await browser.$(byTest('sidebar'))).getText()).includes('bg sync'), {
        timeout: 120000,
        interval: 500,
      });
      await sleep(500);
      await check('dashboard');

      // A post's detail drawer.
      await (await shown(browser, '[data-feed-scroll] article[data-msg-id]')).click();
      await shown(browser, '[data-post-detail], [data-detail-raw-id]');
      await check('post-drawer');
      await browser.keys(['Escape']);
      await sleep(300);

      // Add-channel dialog: empty, then the preview of a channel.
      await browser.keys(['Control', 'n']);
      await shown(browser, byTest('add-channel-handle'));
      await check('add-channel');
      await typeInto(browser, byTest('add-channel-handle'), 'kino_vecher');
      await (await browser.$(byTest('add-channel-continue'))).click();
      await shown(browser, byTest('add-channel-confirm'));
      await check('add-channel-preview');
      await (await browser.$(`${byTest('add-channel-dialog')} button[title="Close"]`)).click();
      await gone(browser, byTest('add-channel-dialog'));

      // Top posts and the ad assistant.
      await (await shown(browser, '[data-card="top"] button')).click();
      await shown(browser, byTest('top-posts-view'));
      await check('top-posts');
      await (await browser.$(`${byTest('top-posts-view')} button[aria-label]`)).click();
      await shown(browser, '[data-dashboard]');
      await (await browser.$('[data-action="ads"]')).click();
      await shown(browser, byTest('ad-assistant'));
      await check('ad-assistant');

      await app.stop({ removeHome: true });
      apps.splice(apps.indexOf(app), 1);
      assert.deepEqual(problems, [], `layout problems:\n  ${problems.join('\n  ')}`);
    });
  }
});
