// A returning user for the dashboard benchmarks: signed in to the simulated
// Telegram, with @techpulse_daily (5,200 posts) scanned and its background
// pass finished, so the page's cache of the channel is full, the engine's
// archive holds every post and its topic profiles are made, and the page has
// remembered the faces its dashboard drew. Prepared once per benchmark through the real
// shell; each measured run starts from a copy.
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorvane } from '../../tests/e2e/lib/harness.mjs';
import { shown, signIn, sleep } from '../../tests/e2e/lib/page.mjs';

/** Shown once the posts feed of the open channel has a post in it. */
export const FEED_SHOWN = '[data-feed-scroll] article[data-msg-id]';
/** Shown once the language picker offers a language. */
export const PICKER_SHOWN = 'button[data-lang]';

const feedTotal = (browser) =>
  browser.execute(() => {
    const m = /(\d+)\s*\/\s*(\d+)/.exec(document.querySelector('[data-feed-count]')?.textContent ?? '');
    return m ? Number(m[2]) : 0;
  });

/**
 * Prepares the returning user; resolves with { copyInto(home), remove() }.
 * Tried up to three times: a loaded machine can make a WebDriver step fail.
 */
export async function prepareReturningUser() {
  for (let attempt = 1; ; attempt++) {
    try {
      return await prepareOnce();
    } catch (error) {
      if (attempt === 3) throw error;
      console.error(`preparing the returning user failed (${error.message.split('\n')[0]}); trying again`);
    }
  }
}

async function prepareOnce() {
  const home = mkdtempSync(join(tmpdir(), 'korvane-bench-returning-'));
  const app = await startKorvane({
    name: 'bench-returning',
    home,
    env: { KORVANE_SIM_LATENCY_MS: '0', KORVANE_SIM_BATCH_MS: '5' },
  });
  try {
    await signIn(app.browser);
    await app.browser.waitUntil(async () => (await feedTotal(app.browser)) >= 5000, {
      timeout: 180000,
      interval: 500,
      timeoutMsg: 'the background pass did not bring in the channel',
    });
    await sleep(3000); // the page's cache writes settle
    // The channel view asks for topic profiles when it opens, and the engine
    // keeps them while the posts are unchanged; the page asked before the
    // pass brought in the last posts. A previous session would have asked
    // again since, so the profiles of the final posts are made here.
    await app.browser.setTimeout({ script: 300000 });
    const topics = await app.browser.executeAsync((done) => {
      (async () => {
        const channels = await window.electronAPI.store.get('channels');
        const handles = (Array.isArray(channels) ? channels : []).map((c) => String(c.handle));
        return window.electronAPI.telethon.execute('content_topics', { handles });
      })().then(
        (r) => done(r && r.status),
        (e) => done(String(e)),
      );
    });
    if (topics !== 'success') throw new Error(`topic profiles were not made: ${topics}`);
    // One ordinary start of the returning user, so the page's own storage
    // holds what such a start leaves (the faces its dashboard drew).
    await app.restart();
    await shown(app.browser, FEED_SHOWN, 60000);
    await sleep(4000);
  } catch (error) {
    await app.stop({ removeHome: true });
    throw error;
  }
  await app.stop();
  return {
    // The user's data and the page's own storage (both under .local/share),
    // as a previous session leaves them; caches are not copied.
    copyInto: (target) => {
      cpSync(join(home, '.local', 'share'), join(target, '.local', 'share'), { recursive: true });
    },
    remove: () => rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}
