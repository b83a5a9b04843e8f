// Accessibility and keyboard-only use. axe-core checks every screen and dialog
// (picker, each login step, the dashboard, every Settings tab, the atlas and
// the Add-channel dialog) for critical and serious violations. The two rules
// that judge colours alone are left out, since the product's palette fixes
// them: text contrast, and a link told from its sentence by colour. Then one
// person without a mouse goes from the language picker to a post's drawer on
// the second channel.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { harnessAvailable, startKorvane } from './lib/harness.mjs';
import { byTest, gone, shown } from './lib/page.mjs';

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';
const sim = { KORVANE_SIM_LATENCY_MS: '50', KORVANE_SIM_BATCH_MS: '600000' };

/** Rules about colours the palette decides. */
const PALETTE_RULES = ['color-contrast', 'link-in-text-block'];

/** Critical and serious axe violations on the page now, the palette's aside, one line each. */
async function violations(browser) {
  const found = await browser.execute(async (source, skipped) => {
    if (!window.axe) new Function(source)();
    // axe's own checks may move the focus; the journey goes on from where it was.
    const had = document.activeElement;
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    if (had && had !== document.activeElement && had.isConnected) had.focus();
    return result.violations
      .filter((v) => (v.impact === 'critical' || v.impact === 'serious') && !skipped.includes(v.id))
      .map((v) => `${v.impact} ${v.id}: ${v.help} — ${v.nodes.map((n) => n.target.join(' ')).slice(0, 4).join(' | ')}`);
  }, AXE_SOURCE, PALETTE_RULES);
  return found;
}

async function assertAccessible(browser, screen) {
  const found = await violations(browser);
  assert.deepEqual(found, [], `${screen}:\n${found.join('\n')}`);
}

/** What has the focus: its test id, data attributes or tag, for messages. */
const focused = (browser) =>
  browser.execute(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'body';
    return el.getAttribute('data-testid') ?? el.getAttribute('data-handle') ?? el.getAttribute('data-lang') ?? el.outerHTML.slice(0, 80);
  });

const focusMatches = (browser, selector) => browser.execute((s) => Boolean(document.activeElement?.matches(s)), selector);

/** Presses Tab (Shift+Tab with `back`) until the focus is on `selector`; fails after 40 presses. */
async function tabTo(browser, selector, { back = false } = {}) {
  for (let i = 0; i < 40; i++) {
    if (await focusMatches(browser, selector)) return;
    await browser.keys(back ? ['Shift', 'Tab', 'Shift'] : ['Tab']);
  }
  assert.fail(`Tab never reached ${selector}; the focus is on ${await focused(browser)}`);
}

/**
 * Types into the focused field `selector` (WebDriver's element send-keys: the
 * action API drops the second of two equal keys in a row here).
 */
async function type(browser, selector, text) {
  assert.ok(await focusMatches(browser, selector), `${selector} has the focus`);
  await (await browser.$(selector)).addValue(text);
}

/** Waits until the focus is on `selector`. */
async function focusOn(browser, selector, timeout = 10000) {
  try {
    await browser.waitUntil(() => focusMatches(browser, selector), { timeout });
  } catch {
    const where = await browser.execute(() => (document.querySelector('main') ?? document.body).innerText.replace(/\s+/g, ' ').slice(0, 400));
    assert.fail(`the focus is not on ${selector} but on ${await focused(browser)}; the page says: ${where}`);
  }
}

describe('accessibility', { skip, timeout: 900_000 }, () => {
  const apps = [];
  after(async () => {
    for (const app of apps) await app.stop({ removeHome: true });
  });

  it('a keyboard alone goes from the language picker to a post of the second channel, and every screen passes axe', async () => {
    const app = await startKorvane({ name: 'accessibility', env: sim });
    apps.push(app);
    const { browser } = app;

    // Picker: the focus starts on its heading; Tab reaches the cards.
    await shown(browser, 'button[data-lang="en"]');
    await focusOn(browser, 'h1');
    await assertAccessible(browser, 'language picker');
    await tabTo(browser, 'button[data-lang="en"]');
    await browser.keys(['Enter']);

    // Login, one step after another; each step's field has the focus.
    await focusOn(browser, byTest('api-id'));
    await assertAccessible(browser, 'login: API credentials');
    await type(browser, byTest('api-id'), '2040');
    await tabTo(browser, byTest('api-hash'));
    await type(browser, byTest('api-hash'), 'b18441a1ff607e10a989891a5462e627');
    await tabTo(browser, byTest('login-continue'));
    await browser.keys(['Enter']);

    await shown(browser, byTest('use-phone'));
    await assertAccessible(browser, 'login: QR code');
    await tabTo(browser, byTest('use-phone'));
    await browser.keys(['Enter']);

    await focusOn(browser, byTest('phone'));
    await assertAccessible(browser, 'login: phone');
    await type(browser, byTest('phone'), '+1 555 010 0101');
    await tabTo(browser, byTest('send-code'));
    await browser.keys(['Enter']);

    await focusOn(browser, byTest('code-box-0'));
    await assertAccessible(browser, 'login: code');
    assert.equal(await (await browser.$(byTest('code-box-2'))).getAttribute('aria-label'), 'Digit 3 of 5');
    await browser.keys('12345'.split(''));
    await tabTo(browser, byTest('verify-code'));
    await browser.keys(['Enter']);

    // The dashboard: the focus lands on the channel's name, its heading.
    await shown(browser, byTest('sidebar'), 30000);
    await focusOn(browser, 'h1[data-channel-name]', 30000);
    await shown(browser, 'article[data-msg-id]', 60000);
    await assertAccessible(browser, 'dashboard');
    const landmarks = await browser.execute(() => [document.querySelectorAll('main').length, document.querySelectorAll('nav').length]);
    assert.deepEqual(landmarks, [1, 1], 'one main and one navigation landmark');

    // Second channel: Tab into the list, arrow down, Enter.
    await tabTo(browser, `${byTest('channel-row')}[data-handle="@techpulse_daily"]`, { back: true });
    await browser.keys(['ArrowDown']);
    await focusOn(browser, `${byTest('channel-row')}[data-handle="@tehnoblog_ru"]`);
    await browser.keys(['Enter']);
    await shown(browser, `${byTest('channel-row')}[data-handle="@tehnoblog_ru"][aria-current="page"]`, 10000);

    // Its feed: Tab to the first post, arrow to the next, Enter opens the drawer,
    // which holds the focus; Escape closes it and the focus returns to the post.
    await shown(browser, 'article[data-msg-id]', 60000);
    await tabTo(browser, 'article[data-msg-id]');
    await browser.keys(['ArrowDown']);
    const post = await browser.execute(() => document.activeElement?.getAttribute('data-msg-id'));
    assert.ok(post, `a post has the focus, not ${await focused(browser)}`);
    await browser.keys(['Enter']);
    await shown(browser, '[data-post-drawer]');
    await focusOn(browser, '[data-post-drawer] [role="dialog"], [data-post-drawer] [role="dialog"] *');
    for (let i = 0; i < 6; i++) {
      await browser.keys(['Tab']);
      assert.ok(await focusMatches(browser, '[data-post-drawer] *'), `Tab left the drawer for ${await focused(browser)}`);
    }
    await browser.keys(['Escape']);
    await gone(browser, '[data-post-drawer]');
    await focusOn(browser, `article[data-msg-id="${post}"]`);
    await app.screenshot('accessibility-keyboard-journey');
  });

  it('the Add-channel dialog, Settings (every tab) and the atlas pass axe and hold the focus', async () => {
    const app = apps[0];
    assert.ok(app, 'the journey above signed in');
    const { browser } = app;

    // Add channel: Ctrl+N, the handle field has the focus, Tab stays inside, Escape does nothing.
    await browser.keys(['Control', 'n', 'Control']);
    await shown(browser, byTest('add-channel-dialog'));
    await focusOn(browser, byTest('add-channel-handle'));
    await assertAccessible(browser, 'add-channel dialog');
    for (let i = 0; i < 8; i++) {
      await browser.keys(['Tab']);
      assert.ok(await focusMatches(browser, `${byTest('add-channel-dialog')} *`), `Tab left the dialog for ${await focused(browser)}`);
    }
    await browser.keys(['Escape']);
    await browser.pause(300);
    assert.ok(await (await browser.$(byTest('add-channel-dialog'))).isExisting(), 'Escape leaves the Add-channel dialog open');
    // Shift+Tab wraps round from the first control to the last.
    await tabTo(browser, `${byTest('add-channel-dialog')} button[aria-label="Close"]`, { back: true });
    await browser.keys(['Shift', 'Tab', 'Shift']);
    await focusOn(browser, byTest('add-channel-continue'));
    await tabTo(browser, byTest('add-channel-cancel'), { back: true });
    await browser.keys(['Enter']);
    await gone(browser, byTest('add-channel-dialog'));

    // Settings: opened with Ctrl+, it takes the focus; each tab is checked.
    await browser.keys(['Control', ',', 'Control']);
    await shown(browser, byTest('settings'));
    await focusOn(browser, `${byTest('settings')} *`);
    const tabs = await browser.execute(() => [...document.querySelectorAll('[data-testid^="settings-tab-"]')].map((b) => b.getAttribute('data-testid')));
    assert.ok(tabs.length >= 6, tabs.join());
    for (const tab of tabs) {
      await (await browser.$(byTest(tab))).click();
      await shown(browser, byTest(tab.replace('settings-tab-', 'settings-panel-')));
      await assertAccessible(browser, tab);
    }
    for (let i = 0; i < 30; i++) {
      await browser.keys(['Tab']);
      assert.ok(await focusMatches(browser, `${byTest('settings')} *`), `Tab left Settings for ${await focused(browser)}`);
    }
    await browser.keys(['Escape']);
    await gone(browser, byTest('settings'));
    await browser.keys(['Tab']);
    assert.ok(!(await focusMatches(browser, 'body')), 'the focus came back to the page');

    // The atlas: a dialog that takes the focus, keeps it from the buttons under it and closes on Escape.
    await tabTo(browser, '[data-action="atlas"]', { back: true });
    await browser.keys(['Enter']);
    await shown(browser, '[data-atlas-overlay]');
    await shown(browser, '[data-atlas-count]', 240000);
    assert.ok(await browser.execute(() => Boolean(document.querySelector('[data-atlas-overlay]').closest('[role="dialog"]') ?? document.querySelector('[data-atlas-overlay][role="dialog"]'))));
    await focusOn(browser, '[data-atlas-overlay] *');
    await assertAccessible(browser, 'atlas');
    for (let i = 0; i < 30; i++) {
      await browser.keys(['Tab']);
      assert.ok(await focusMatches(browser, '[data-atlas-overlay] *'), `Tab left the atlas for ${await focused(browser)}`);
    }
    await browser.keys(['Escape']);
    await gone(browser, '[data-atlas-overlay]');
    await focusOn(browser, '[data-action="atlas"]');
  });
});
