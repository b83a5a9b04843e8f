// The content atlas in the real shell with the simulated channels: first
// without an AI key (the local map, a search that fills the results drawer),
// then with a key verified against a fake provider on this computer.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { harnessAvailable, startKorvane } from './lib/harness.mjs';
import { SIZES, setPageSize } from './lib/layout.mjs';
import { byTest, gone, shown, signIn } from './lib/page.mjs';

const require = createRequire(import.meta.url);
const { fakeAiProvider } = require('../../sidecar/testkit/ai_provider.cjs');

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';

/** Selects a channel and waits until its feed holds posts, so the engine has archived them. */
async function scanned(browser, handle) {
  await (await shown(browser, `${byTest('channel-row')}[data-handle="${handle}"]`)).click();
  await browser.waitUntil(
    async () => {
      const text = await browser.execute(() => [...document.querySelectorAll('span, div')].find((e) => e.childElementCount === 0 && /^(Posts feed|Лента постов) · /.test(e.textContent ?? ''))?.textContent ?? '');
      return Number(/(\d+)$/.exec(text)?.[1] ?? 0) > 0;
    },
    { timeout: 60000, timeoutMsg: `${handle} was not scanned` },
  );
}

async function openAtlas(browser) {
  await (await shown(browser, '[data-action="atlas"]')).click();
  await shown(browser, '[data-atlas-overlay]');
  await shown(browser, '[data-atlas-count]', 240000);
}

/** How many canvas pixels differ from the map's dark background: dots drawn. */
function litPixels(browser) {
  return browser.execute(() => {
    const c = document.querySelector('[data-atlas-dots]');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) lit++;
    return lit;
  });
}

async function shoot(app, name) {
  for (const [w, h] of SIZES) {
    await setPageSize(app, w, h);
    await app.browser.pause(400);
    await app.screenshot(`atlas-${name}-${w}x${h}`);
  }
}

describe('content atlas', { skip, timeout: 900_000 }, () => {
  let app;
  let provider;
  after(async () => {
    await app?.stop({ removeHome: true });
    await provider?.close();
  });

  it('draws the local map and searches it, then a semantic map with a verified key', async () => {
    provider = await fakeAiProvider({ key: 'sk-or-v1-e2e-atlas-key' });
    app = await startKorvane({
      name: 'atlas',
      env: {
        KORVANE_SIM_LATENCY_MS: '50',
        // Background passes stay slow, so the map holds the scanned posts (a few hundred).
        KORVANE_SIM_BATCH_MS: '600000',
        KORVANE_AI_BASE_URL: provider.baseUrl,
        KORVANE_AI_EMBED_MODEL: 'fake-embed',
        KORVANE_AI_CHAT_MODEL: 'fake-chat',
      },
    });
    const { browser } = app;
    await signIn(browser);
    await scanned(browser, '@techpulse_daily');
    await scanned(browser, '@tehnoblog_ru');

    // No key: the local model's map, with the note in the header.
    await openAtlas(browser);
    const count = await (await browser.$('[data-atlas-count]')).getText();
    assert.match(count, /^[\d.]+k? постов · 2 каналов$/);
    assert.ok(await (await browser.$('[data-atlas-local-note]')).isExisting());
    assert.ok((await browser.$$('[data-atlas-legend-row]')).length === 2);
    assert.ok((await browser.$$('[data-atlas-label]')).length >= 2);
    assert.ok((await litPixels(browser)) > 500, 'dots are drawn');
    assert.equal(await (await browser.$('button[title^="HyDE"]')).getAttribute('disabled'), 'true');
    await shoot(app, 'local-en');

    // A search: the drawer fills and the map dims all but the matches.
    const before = await litPixels(browser);
    await (await browser.$('[data-atlas-input]')).setValue('AI model release');
    await browser.keys(['Enter']);
    await shown(browser, '[data-atlas-drawer]', 60000);
    const posts = await browser.$$('[data-atlas-result-post]');
    assert.ok(posts.length > 0);
    const percents = await browser.execute(() => [...document.querySelectorAll('[data-atlas-percent]')].map((e) => e.textContent));
    assert.equal(percents[0], '100%');
    assert.equal(await (await browser.$('[data-atlas-query]')).getText(), '«AI model release»');
    await browser.waitUntil(async () => (await litPixels(browser)) !== before, { timeout: 5000, timeoutMsg: 'the highlight did not redraw the dots' });
    await shoot(app, 'search-en');

    await (await browser.$('[data-atlas-drawer] button')).click();
    await gone(browser, '[data-atlas-drawer]');

    // With a verified key: the provider's embeddings and names.
    const verified = await browser.execute(async () => {
      await window.electronAPI.ai.verify('sk-or-v1-e2e-atlas-key');
      return JSON.stringify(await window.electronAPI.ai.get());
    });
    assert.match(verified, /"verified":true/);
    await (await browser.$('button[title="Назад"]')).click();
    await gone(browser, '[data-atlas-overlay]');
    await openAtlas(browser);
    await browser.waitUntil(async () => !(await (await browser.$('[data-atlas-local-note]')).isExisting()), { timeout: 5000 });
    assert.ok(provider.state.embedded.length > 0, 'posts were embedded by the provider');
    assert.equal(await (await browser.$('button[title^="HyDE"]')).getAttribute('disabled'), null);
    await (await shown(browser, '[data-atlas-chip]')).click();
    await shown(browser, '[data-atlas-drawer]', 60000);
    assert.ok(provider.requests.some((r) => r.path.endsWith('/chat/completions')), 'HyDE asked the chat model');
    await shoot(app, 'semantic-en');

    // The same screens with the page in Russian.
    await browser.execute(() => window.electronAPI.store.set('language', 'ru'));
    await app.restart();
    await shown(app.browser, byTest('sidebar'), 60000);
    await openAtlas(app.browser);
    await shoot(app, 'semantic-ru');
  });
});
