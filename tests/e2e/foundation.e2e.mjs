// Journeys before the dashboard: language picker, the three ways of signing in,
// onboarding, adding channels, the global shortcut and a restart that keeps it all.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { harnessAvailable, startKorvane } from './lib/harness.mjs';
import { byTest, gone, removeChannel, shown } from './lib/page.mjs';

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';
const sim = {
  KORVANE_SIM_LATENCY_MS: '150',
  KORVANE_SIM_QR_POLL_MS: '400',
  KORVANE_SIM_QR_POLLS: '3',
  KORVANE_SIM_BATCH_MS: '20',
};


function hasXdotool() {
  try {
    execFileSync('sh', ['-c', 'command -v xdotool'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

async function stored(browser, key) {
  return browser.execute(async (k) => window.electronAPI.store.get(k), key);
}

async function enterApiCredentials(browser) {
  await (await shown(browser, byTest('api-id'))).setValue('2040');
  await (await browser.$(byTest('api-hash'))).setValue('b18441a1ff607e10a989891a5462e627');
  await (await browser.$(byTest('login-continue'))).click();
}

async function typeInto(browser, selector, text) {
  const el = await shown(browser, selector);
  await el.click();
  await el.setValue(text);
}

describe('foundation journeys', { skip, timeout: 900_000 }, () => {
  const apps = [];
  after(async () => {
    for (const app of apps) await app.stop({ removeHome: true });
  });

  it('first start: Russian, phone code, onboarding, shortcut, public link, restart', async () => {
    const app = await startKorvane({ name: 'foundation-phone', env: sim });
    apps.push(app);
    const { browser } = app;

    const ru = await shown(browser, 'button[data-lang="ru"]');
    await app.screenshot('foundation-1-language-picker');
    await ru.click();

    await shown(browser, byTest('login'));
    assert.equal(await (await browser.$(byTest('login-step-label'))).getText(), 'ШАГ 1 ИЗ 4'.toUpperCase());
    await app.screenshot('foundation-2-login-api');
    await enterApiCredentials(browser);
    await (await shown(browser, byTest('use-phone'))).click();
    await typeInto(browser, byTest('phone'), '+1 555 010 0101');
    await app.screenshot('foundation-3-login-phone');
    await (await browser.$(byTest('send-code'))).click();
    await shown(browser, byTest('code-box-0'));
    await (await browser.$(byTest('code-box-0'))).click();
    await browser.keys('12345'.split(''));
    await app.screenshot('foundation-4-login-code');
    await (await browser.$(byTest('verify-code'))).click();
    await shown(browser, byTest('login-syncing'));
    await app.screenshot('foundation-5-login-finishing');

    // A fresh installation shows the sample channels; removing both leads to onboarding.
    await shown(browser, byTest('sidebar'), 30000);
    await app.screenshot('foundation-6-channel-view-samples');
    assert.deepEqual(await stored(browser, 'telegramAuth'), {
      phone: '+1 555 010 0101',
      apiId: '2040',
      apiHash: 'b18441a1ff607e10a989891a5462e627',
      authorized: true,
    });
    for (const handle of ['@techpulse_daily', '@tehnoblog_ru']) await removeChannel(browser, handle);

    await shown(browser, byTest('onboarding'));
    await app.screenshot('foundation-7-onboarding');
    await typeInto(browser, byTest('onboarding-handle'), '@market_brief');
    await (await browser.$(byTest('onboarding-add'))).click();
    await shown(browser, `${byTest('channel-row')}[data-handle="@market_brief"]`, 30000);
    await app.screenshot('foundation-8-channel-view');

    // Ctrl+N opens the dialog, except while typing in a text field.
    await browser.execute(() => document.activeElement?.blur());
    await browser.keys(['Control', 'n']);
    await shown(browser, byTest('add-channel-dialog'));
    assert.equal(await (await browser.$(byTest('add-channel-handle'))).getValue(), '@');
    await typeInto(browser, byTest('add-channel-handle'), 'https://t.me/s/Space_Frontier');
    await (await browser.$(byTest('add-channel-continue'))).click();
    await shown(browser, byTest('add-channel-preview'));
    await app.screenshot('foundation-9-add-channel-preview');
    await (await browser.$(byTest('add-channel-confirm'))).click();
    await gone(browser, byTest('add-channel-dialog'));
    await shown(browser, `${byTest('channel-row')}[data-handle="@space_frontier"]`);

    await (await browser.$(byTest('channel-filter'))).click();
    await browser.keys(['Control', 'n']);
    await browser.pause(500);
    assert.equal(await (await browser.$(byTest('add-channel-dialog'))).isExisting(), false);

    // The application menu's entry arrives as a native event and opens the dialog.
    await browser.execute(() => window.__KORVANE_IPC__.invoke('plugin:event|emit', { event: 'menu:add-channel', payload: null }));
    await shown(browser, byTest('add-channel-dialog'));
    await (await browser.$('//button[text()="Cancel"]')).click();
    await gone(browser, byTest('add-channel-dialog'));

    const channels = await stored(browser, 'channels');
    assert.deepEqual(channels.map((c) => c.handle), ['@market_brief', '@space_frontier']);

    await app.restart();
    const again = app.browser;
    await shown(again, `${byTest('channel-row')}[data-handle="@space_frontier"]`, 30000);
    assert.equal(await again.$('//*[text()="Выберите язык"]').isExisting(), false);
    assert.equal(await (await again.$(byTest('channels-heading'))).getText(), 'КАНАЛЫ · 2');
    assert.equal(await stored(again, 'language'), 'ru');
    await app.screenshot('foundation-10-after-restart');
  });

  it('QR sign-in with a cloud password, in English', async () => {
    const app = await startKorvane({ name: 'foundation-qr', env: { ...sim, KORVANE_SIM_QR_PHONE: '+14155550127' } });
    apps.push(app);
    const { browser } = app;
    await (await shown(browser, 'button[data-lang="en"]')).click();
    await enterApiCredentials(browser);
    await shown(browser, byTest('qr-code'));
    await app.screenshot('foundation-11-login-qr');
    await shown(browser, byTest('password'), 20000);
    assert.equal(await (await browser.$(byTest('login-step-label'))).getText(), 'STEP 3 OF 4');
    await typeInto(browser, byTest('password'), 'wrong');
    await (await browser.$(byTest('verify-password'))).click();
    const error = await shown(browser, byTest('login-error'));
    assert.match(await error.getText(), /PASSWORD_HASH_INVALID/);
    await app.screenshot('foundation-12-login-password-error');
    await typeInto(browser, byTest('password'), 'korvane2fa');
    await (await browser.$(byTest('verify-password'))).click();
    await shown(browser, byTest('sidebar'), 30000);
    const auth = await stored(browser, 'telegramAuth');
    assert.equal(auth.phone, '+14155550127');
    assert.equal(auth.authorized, true);

    // Tag a channel from the sidebar: the group appears and the tags are stored.
    const row = `${byTest('channel-row')}[data-handle="@techpulse_daily"]`;
    await (await shown(browser, row)).moveTo();
    await (await shown(browser, `${row} ${byTest('edit-tags')}`)).click();
    const field = await shown(browser, `${byTest('tag-editor')} input`);
    await field.setValue(' Tech ');
    await browser.keys('Enter');
    await shown(browser, byTest('group-row'));
    await app.screenshot('foundation-13-tag-editor');
    await browser.keys('Escape');
    await gone(browser, byTest('tag-editor'));
    const channels = await stored(browser, 'channels');
    assert.deepEqual(channels.find((c) => c.handle === '@techpulse_daily').tags, ['tech']);
  });

  // WebDriver's key actions reach the page directly; a real key press goes
  // through the window, where the menu's Ctrl+N accelerator waits for keys the
  // page leaves unhandled.
  it('a real Ctrl+N typed in the filter field does not open the dialog', {
    skip: hasXdotool() ? false : 'xdotool missing',
  }, async () => {
    const app = await startKorvane({ name: 'foundation-accel', env: sim });
    apps.push(app);
    const { browser } = app;
    await (await shown(browser, 'button[data-lang="en"]')).click();
    await (await shown(browser, byTest('skip-demo'))).click();
    await (await shown(browser, byTest('channel-filter'), 30000)).click();
    const display = app.xvfb?.display ?? process.env.DISPLAY;
    execFileSync('xdotool', ['key', 'ctrl+n'], { env: { ...process.env, DISPLAY: display } });
    await browser.pause(800);
    assert.equal(await browser.execute((s) => !!document.querySelector(s), byTest('add-channel-dialog')), false);
  });
});
