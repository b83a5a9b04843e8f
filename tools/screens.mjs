#!/usr/bin/env node
// Walks every screen of the built program with the simulated engine and saves
// a picture of each at the smallest window (page 1024 × 700) and the default
// one (1280 × 820), in English and Russian, as <screen>-<lang>-<w>x<h>.png in
// the folder given (build/screens unless given). Two such folders, taken
// before and after a change of the page, are compared with tools/screens-diff.py.
//
//   xvfb-run -a node tools/screens.mjs /tmp/screens-before
import { copyFileSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { buildDir, startKorvane } from '../tests/e2e/lib/harness.mjs';
import { SIZES, setPageSize } from '../tests/e2e/lib/layout.mjs';
import { byTest, gone, removeChannel, shown, sleep } from '../tests/e2e/lib/page.mjs';

const out = resolve(process.argv[2] ?? join(buildDir, 'screens'));
const langs = process.argv[3] ? process.argv[3].split(',') : ['en', 'ru'];
mkdirSync(out, { recursive: true });

// The QR code stays pending so its screen can be looked at; background passes run fast.
// The simulated clock stands still, so two walks see the same posts and counts.
const sim = {
  KORVANE_SIM_NOW: process.env.KORVANE_SIM_NOW ?? '2026-12-17T12:00:00Z',
  KORVANE_SIM_LATENCY_MS: '60',
  KORVANE_SIM_BATCH_MS: '5',
  KORVANE_SIM_QR_POLL_MS: '400',
  KORVANE_SIM_QR_POLLS: '100000',
};

async function typeInto(browser, selector, text) {
  const el = await shown(browser, selector);
  await el.click();
  await el.setValue(text);
}

// The page's clock starts an hour after the simulated one and runs on from
// there, so every walk counts its windows ("30D", "2h ago") from the same
// moment, whenever it runs.
const PAGE_CLOCK_START = Date.parse(sim.KORVANE_SIM_NOW) + 3_600_000;

function startPageClock(start) {
  const Real = Date;
  const shift = start - Real.now();
  class PageDate extends Real {
    constructor(...args) {
      if (args.length === 0) super(Real.now() + shift);
      else super(...args);
    }
    static now() {
      return Real.now() + shift;
    }
  }
  window.Date = PageDate;
}

async function walk(lang) {
  const app = await startKorvane({ name: `screens-${lang}`, env: sim });
  const { browser } = app;
  await browser.execute(startPageClock, PAGE_CLOCK_START);
  const shoot = async (screen) => {
    for (const [w, h] of SIZES) {
      await setPageSize(app, w, h);
      // Caret and focus rings blink or move with the resize: the picture shows the screen, not the caret.
      await browser.execute(() => {
        if (!document.getElementById('screens-still')) {
          const s = document.createElement('style');
          s.id = 'screens-still';
          s.textContent = '*{caret-color:transparent!important}';
          document.head.appendChild(s);
        }
      });
      await sleep(800);
      const file = await app.screenshot(`screens-${screen}-${lang}-${w}x${h}`);
      copyFileSync(file, join(out, `${screen}-${lang}-${w}x${h}.png`));
    }
    console.log(`${lang} ${screen}`);
  };
  const attempt = async (screen, steps) => {
    try {
      await steps();
    } catch (e) {
      console.error(`${lang} ${screen}: ${e.message.split('\n')[0]}`);
    }
  };
  try {
    await shown(browser, `button[data-lang="${lang}"]`);
    await shoot('language-picker');
    await (await browser.$(`button[data-lang="${lang}"]`)).click();

    await shown(browser, byTest('api-id'));
    await shoot('login-api');
    await (await browser.$(byTest('api-id'))).setValue('2040');
    await (await browser.$(byTest('api-hash'))).setValue('b18441a1ff607e10a989891a5462e627');
    await shoot('login-api-filled');
    await (await browser.$(byTest('login-continue'))).click();
    await shown(browser, byTest('use-phone'));
    await shoot('login-qr');
    await (await browser.$(byTest('use-phone'))).click();
    await shown(browser, byTest('phone'));
    await shoot('login-phone');
    // Numbers ending in 7 have a cloud password in the simulated world.
    await typeInto(browser, byTest('phone'), '+1 555 010 0107');
    await (await browser.$(byTest('send-code'))).click();
    await shown(browser, byTest('code-box-0'));
    await shoot('login-code');
    await (await browser.$(byTest('code-box-0'))).click();
    await browser.keys('12345'.split(''));
    await (await browser.$(byTest('verify-code'))).click();
    await shown(browser, byTest('password'));
    await shoot('login-password');
    await typeInto(browser, byTest('password'), 'korvane2fa');
    await (await browser.$(byTest('verify-password'))).click();
    await shown(browser, byTest('sidebar'), 30000);

    await shown(browser, '[data-dashboard]', 40000);
    await browser.waitUntil(async () => !(await (await browser.$(byTest('sidebar'))).getText()).includes('bg sync'), {
      timeout: 180000,
      interval: 500,
    });
    await sleep(500);
    await shoot('dashboard');

    await attempt('feed-scrolled', async () => {
      await browser.execute(() => {
        const feed = document.querySelector('[data-feed-scroll]');
        if (feed) feed.scrollTop = 600;
      });
      await shoot('feed-scrolled');
      await browser.execute(() => {
        const feed = document.querySelector('[data-feed-scroll]');
        if (feed) feed.scrollTop = 0;
      });
    });

    await attempt('post-drawer', async () => {
      await (await shown(browser, '[data-feed-scroll] article[data-msg-id]')).click();
      await shown(browser, '[data-post-detail], [data-detail-raw-id]');
      await shoot('post-drawer');
      await browser.keys(['Escape']);
      await sleep(300);
    });

    await attempt('add-channel', async () => {
      await browser.execute(() => document.activeElement?.blur());
      await browser.keys(['Control', 'n']);
      await shown(browser, byTest('add-channel-handle'));
      await shoot('add-channel');
      await typeInto(browser, byTest('add-channel-handle'), 'kino_vecher');
      await (await browser.$(byTest('add-channel-continue'))).click();
      await shown(browser, byTest('add-channel-confirm'));
      await shoot('add-channel-preview');
      await (await browser.$(`${byTest('add-channel-dialog')} button[title="Close"]`)).click();
      await gone(browser, byTest('add-channel-dialog'));
    });

    await attempt('top-posts', async () => {
      await (await shown(browser, '[data-card="top"] button')).click();
      await shown(browser, byTest('top-posts-view'));
      await shoot('top-posts');
      await (await browser.$(`${byTest('top-posts-view')} button[aria-label]`)).click();
      await shown(browser, '[data-dashboard]');
    });

    await attempt('ad-assistant', async () => {
      await (await browser.$('[data-action="ads"]')).click();
      await shown(browser, byTest('ad-assistant'));
      await shoot('ad-assistant');
      await browser.keys(['Escape']);
      await sleep(300);
    });

    await attempt('tags', async () => {
      const handle = '@techpulse_daily';
      const row = await shown(browser, `${byTest('channel-row')}[data-handle="${handle}"]`);
      await row.moveTo();
      await (await shown(browser, `${byTest('channel-row')}[data-handle="${handle}"] ${byTest('edit-tags')}`)).click();
      await typeInto(browser, `${byTest('tag-editor')} input`, 'tech');
      await shoot('tag-editor');
      await browser.keys(['Enter']);
      await browser.keys(['Escape']);
      await (await browser.$(byTest('tag-editor'))).waitForDisplayed({ reverse: true });
      await (await shown(browser, byTest('group-row'))).click();
      await shown(browser, byTest('tag-group-view'));
      await sleep(1000);
      await shoot('tag-group');
      await (await shown(browser, `${byTest('channel-row')}[data-handle="${handle}"]`)).click();
      await shown(browser, '[data-dashboard]');
    });

    await attempt('settings', async () => {
      await browser.execute(() => document.activeElement?.blur());
      await browser.keys(['Control', ',']);
      await shown(browser, byTest('settings'));
      const tabs = await browser.execute(() => [...document.querySelectorAll('[data-testid^="settings-tab-"]')].map((b) => b.dataset.testid.slice('settings-tab-'.length)));
      for (const tab of tabs) {
        await (await shown(browser, byTest(`settings-tab-${tab}`))).click();
        await shown(browser, byTest(`settings-panel-${tab}`));
        await sleep(300);
        await shoot(`settings-${tab}`);
      }
      await browser.keys(['Escape']);
      await gone(browser, byTest('settings'));
    });

    await attempt('atlas', async () => {
      await (await shown(browser, '[data-action="atlas"]')).click();
      await shown(browser, '[data-atlas-overlay]');
      await shown(browser, '[data-atlas-count]', 240000);
      await sleep(1500);
      await shoot('atlas');
      await browser.keys(['Escape']);
      await gone(browser, '[data-atlas-overlay]');
    });

    await attempt('update-banner', async () => {
      // The shell's event for a downloaded update, handed to every listener the page holds.
      await browser.execute(() => {
        for (let id = 0; id < 2000; id++) window.__KORVANE_IPC__.__dispatch('updater:downloaded', id, { version: '1.6.0' });
      });
      await sleep(300);
      await shoot('update-banner');
    });

    await attempt('onboarding', async () => {
      for (const handle of ['@techpulse_daily', '@tehnoblog_ru']) await removeChannel(browser, handle);
      await shown(browser, byTest('onboarding'));
      await shoot('onboarding');
    });
  } finally {
    await app.stop({ removeHome: true });
  }
}

for (const lang of langs) await walk(lang);
console.log(`pictures in ${out}`);
