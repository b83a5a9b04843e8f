// Sources, citations, the network map, its exports and alerts in the real
// shell with the simulated channels. The first part draws the view and the map
// from answers of the contract's shape handed to the page's bridge, at both
// window sizes and in both languages; the journey then runs on the simulated
// world's own answers.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { harnessAvailable, startKorvane } from './lib/harness.mjs';
import { layoutAtSizes } from './lib/layout.mjs';
import { byTest, gone, shown, signIn, sleep } from './lib/page.mjs';

const skip = harnessAvailable() ? false : 'build/korvane, WebKitWebDriver or Xvfb missing';

// Answers of the contract's shape for the pictures: long titles, a source
// without a handle, hidden origins and a network of a few dozen channels.
function pictureAnswers() {
  const names = ['Newswire Daily', 'Markets Now', 'Tech Digest', 'Город и люди', 'Policy Watch', 'Crypto Pulse', 'Science Today', 'Sports Central'];
  const sources = names.map((title, i) => ({
    key: `@source${i}`, handle: `@source${i}`, channel_id: String(100 + i), title, forwards: 30 - i * 3, mentions: i, posts: 28 - i * 3,
    share: (28 - i * 3) / 120, views: 250000 - i * 21000, tracked: i % 3 === 1,
  }));
  sources.push({ key: 'id:999', handle: null, channel_id: '999', title: 'A private channel with a very long name that has to be cut', forwards: 2, mentions: 0, posts: 2, share: 2 / 120, views: 3100, tracked: false });
  const nodes = [];
  const edges = [];
  for (let c = 0; c < 12; c++) nodes.push({ key: `@mine${c}`, handle: `@mine${c}`, title: `Channel ${c}`, subs: 5000 + c * 9000, tracked: true });
  for (let s = 0; s < 24; s++) nodes.push({ key: `@src${s}`, handle: `@src${s}`, title: `Source ${s}`, subs: s % 4 ? 2000 * s : null, tracked: false });
  for (let c = 0; c < 12; c++) {
    for (let k = 0; k < 5; k++) {
      const to = `@src${(c * 3 + k * 5) % 24}`;
      edges.push({ from: `@mine${c}`, to, forwards: k + 1, mentions: c % 3, weight: k + 1 + (c % 3) });
    }
    edges.push({ from: `@mine${c}`, to: `@mine${(c + 1) % 12}`, forwards: 2, mentions: 1, weight: 3 });
  }
  return {
    channel_sources: (args) => ({ handle: args.handle, range: args.range, posts: 120, sources, hidden: { forwards: 7, posts: 5, views: 12000 } }),
    channel_cited_by: (args) => ({
      handle: args.handle, range: args.range,
      cited_by: [1, 2, 3].map((i) => ({
        handle: `@mine${i}`, title: `Channel ${i}`, forwards: 6 - i, mentions: i, posts: 7 - i,
        recent: [0, 1, 2].map((j) => ({ handle: `@mine${i}`, raw_id: 100 + j, published_at: `2026-12-1${j}T10:00:00Z`, text: `A post of channel ${i} that quotes the channel and goes on long enough to be cut at the end of the line ${j}` })),
      })),
    }),
    channel_network: (args) => ({ range: args.range, nodes, edges }),
  };
}

/** Makes the page's bridge answer the view's three commands from `answers` (built in the page). */
async function answerInPage(browser, answersSource) {
  await browser.execute((source) => {
    const answers = (0, eval)(`(${source})`)();
    const api = window.electronAPI;
    const real = api.telethon.execute;
    window.__restoreExecute = () => {
      api.telethon.execute = real;
    };
    api.telethon.execute = (command, args) => (answers[command] ? Promise.resolve(answers[command](args ?? {})) : real(command, args));
  }, answersSource);
}

async function openSources(browser) {
  await (await shown(browser, '[data-action="sources"]')).click();
  await shown(browser, '[data-sources-overlay]');
}

async function closeSources(browser) {
  await browser.keys(['Escape']);
  await gone(browser, '[data-sources-overlay]');
}

describe('sources, network, exports and alerts', { skip, timeout: 900_000 }, () => {
  let app;
  let outDir;
  before(async () => {
    // The simulated world a day behind, so that after a restart on the real
    // clock a refresh finds a day of new posts for the alert rule.
    app = await startKorvane({ name: 'sources', env: { KORVANE_SIM_NOW: String(Date.now() - 86_400_000) } });
    outDir = mkdtempSync(join(tmpdir(), 'korvane-e2e-sources-'));
    await signIn(app.browser);
    await shown(app.browser, '[data-dashboard]', 40000);
  });
  after(async () => {
    await app?.stop({ removeHome: true });
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  it('lays the view and the map out at both sizes in both languages', async () => {
    const { browser } = app;
    await answerInPage(browser, pictureAnswers.toString());
    const problems = [];
    for (const lang of ['en', 'ru']) {
      // The sidebar offers only the language not in use.
      const other = await browser.$(byTest(`lang-${lang}`));
      if (await other.isExisting()) await other.click();
      await openSources(browser);
      await shown(browser, '[data-source]');
      problems.push(...(await layoutAtSizes(app, `sources-${lang}`)));
      await (await browser.$('[data-tab="citedBy"]')).click();
      await shown(browser, '[data-cited-by]');
      problems.push(...(await layoutAtSizes(app, `sources-cited-${lang}`)));
      await (await browser.$('[data-tab="network"]')).click();
      await shown(browser, '[data-node]');
      // The keyboard's way to a channel's links: focus on its node.
      await browser.execute(() => document.querySelector('[data-node]').focus());
      await shown(browser, '[data-network-card]');
      problems.push(...(await layoutAtSizes(app, `sources-network-${lang}`)));
      await closeSources(browser);
    }
    await browser.execute(() => window.__restoreExecute());
    await (await shown(browser, byTest('lang-en'))).click();
    // The map's circles and labels may overlap by design; the view's controls may not.
    assert.deepEqual(problems.filter((p) => !/sources-network/.test(p) || !/<(g|text|circle|line)/.test(p)), []);
  });

  it('walks from a source to the network, its exports and an alert on the simulated world', async (t) => {
    const { browser } = app;
    const probe = await browser.execute(() =>
      window.electronAPI.telethon.execute('channel_sources', { handle: '@x', range: '30d' }).then(() => '', (e) => String(e?.message ?? e)),
    );
    if (/unknown command/.test(probe)) return t.skip('this engine does not answer channel_sources yet');

    // A known source with its count: the row shows what the engine counted.
    await openSources(browser);
    await shown(browser, '[data-source]', 60000);
    const row = await browser.execute(() => {
      const r = document.querySelector('[data-source] [data-add-source]')?.closest('[data-source]');
      return r && { key: r.getAttribute('data-source'), posts: r.querySelector('[data-col="posts"]').textContent };
    });
    assert.ok(row, 'the simulated channel has an untracked source');
    const answer = await browser.execute(
      (h) => window.electronAPI.telethon.execute('channel_sources', { handle: h, range: '30d' }),
      await browser.execute(() => document.querySelector('[data-sources-channel]').textContent.split(' · ')[1]),
    );
    assert.equal(String(answer.sources.find((s) => s.key === row.key).posts), row.posts.replace(/\D/g, ''));

    // Add it from there: the dialog opens with its handle, and the sidebar gets it.
    await (await browser.$(`[data-add-source="${row.key}"]`)).click();
    const field = await shown(browser, byTest('add-channel-handle'));
    assert.equal(await field.getValue(), row.key);
    await browser.keys(['Enter']);
    await (await shown(browser, byTest('add-channel-confirm'), 30000)).click();
    await shown(browser, `${byTest('channel-row')}[data-handle="${row.key}"]`, 30000);

    // The network map, and its GEXF read back: nodes and edges as drawn.
    await (await browser.$('[data-tab="network"]')).click();
    await shown(browser, '[data-node]', 60000);
    const drawn = await browser.execute(() => ({ nodes: document.querySelectorAll('[data-node]').length, edges: Number(document.querySelector('[data-edges]').getAttribute('data-edges')) }));
    const gexf = await saveThroughDialog(app, '[data-action="export-gexf"]', outDir, /\.gexf$/);
    const counted = execFileSync('python3', ['-c', [
      'import sys, xml.etree.ElementTree as ET',
      'root = ET.parse(sys.argv[1]).getroot()',
      "ns = {'g': root.tag.split('}')[0].strip('{')}",
      "print(len(root.findall('.//g:node', ns)), len(root.findall('.//g:edge', ns)))",
    ].join('\n'), gexf]).toString().trim();
    assert.equal(counted, `${drawn.nodes} ${drawn.edges}`);

    // The archive as JSON Lines: every line parses.
    const jsonl = await saveThroughDialog(app, '[data-action="export-jsonl"]', outDir, /\.jsonl$/);
    const lines = readFileSync(jsonl, 'utf8').split('\n').filter(Boolean);
    assert.ok(lines.length > 0);
    for (const line of lines) assert.equal(typeof JSON.parse(line), 'object');
    await closeSources(browser);

    // An alert rule for every channel that matches any text. Nothing runs while
    // Korvane is closed; after a day, the next refresh's new posts raise alert notices.
    await (await shown(browser, byTest('open-settings'))).click();
    await (await shown(browser, byTest('settings-tab-alerts'))).click();
    await (await shown(browser, byTest('alerts-add'))).click();
    const rule = await shown(browser, byTest('alert-rule'));
    await (await rule.$('select[aria-label="Kind"]')).selectByAttribute('value', 'regex');
    await (await rule.$('input')).setValue('.');
    await (await browser.$(byTest('alerts-save'))).click();
    await shown(browser, byTest('alerts-saved'));
    await browser.keys(['Escape']);
    app.env = { KORVANE_SIM_NOW: undefined };
    await app.restart();
    await shown(app.browser, '[data-dashboard]', 40000);
    const alerts = [];
    await app.browser.execute(() => {
      window.__alerts = [];
      window.__KORVANE_IPC__.listen('telethon:progress', (p) => p?.type === 'alert' && window.__alerts.push(p.alert));
    });
    await (await shown(app.browser, '[data-action="refresh"]')).click();
    await app.browser.waitUntil(async () => (alerts.push(...(await app.browser.execute(() => window.__alerts.splice(0)))), alerts.length > 0), {
      timeout: 120000,
      interval: 1000,
      timeoutMsg: 'no alert notice after a refresh',
    });
    assert.ok(alerts.every((a) => a.kind === 'regex' && a.handle && Number.isInteger(a.raw_id)), JSON.stringify(alerts[0]));
    // Only what was published since the last refresh: no post of the day before.
    const since = Date.now() - 86_400_000 - 600_000;
    assert.deepEqual(alerts.filter((a) => Date.parse(a.published_at) < since), []);
  });
});

/** Clicks an export button, answers the GTK save dialog with `folder`, and returns the saved file. */
async function saveThroughDialog(app, button, folder, name) {
  const display = app.xvfb?.display ?? process.env.DISPLAY;
  const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } }).toString();
  const windows = () => xdotool('search', '--onlyvisible', '--name', '.*').trim().split('\n').filter(Boolean);
  const before = new Set(windows());
  const had = new Set(readdirSync(folder));
  await (await app.browser.$(button)).click();
  let dialog;
  for (let i = 0; i < 150 && !dialog; i++) {
    await sleep(100);
    dialog = windows().find((w) => !before.has(w) && !/Geometry: 1x1\b/.test(xdotool('getwindowgeometry', w)));
  }
  assert.ok(dialog, 'the save dialog did not appear');
  xdotool('windowfocus', '--sync', dialog);
  await sleep(300);
  xdotool('key', '--clearmodifiers', 'Home');
  xdotool('type', '--delay', '15', folder + '/');
  xdotool('key', 'Return');
  await shown(app.browser, '[data-sources-notice="ok"]', 30000);
  const saved = readdirSync(folder).find((f) => !had.has(f) && name.test(f));
  assert.ok(saved, `no ${name} file was saved`);
  return join(folder, saved);
}
