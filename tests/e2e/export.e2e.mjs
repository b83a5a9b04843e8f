// CSV export through the real GTK save dialog: the page calls export_csv, the
// dialog is answered with xdotool as a person would, and the file's bytes are
// checked.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { screenshotDir, startKorvane } from './lib/harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('CSV export', { timeout: 180000 }, () => {
  let app;
  let outDir;
  let xdotool;

  before(async () => {
    app = await startKorvane({ name: 'export' });
    const display = app.xvfb?.display ?? process.env.DISPLAY;
    xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } }).toString();
    outDir = mkdtempSync(join(tmpdir(), 'korvane-e2e-export-out-'));
  });
  after(async () => {
    await app?.stop({ removeHome: true });
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  const visibleWindows = () => xdotool('search', '--onlyvisible', '--name', '.*').trim().split('\n').filter(Boolean);

  // Starts export_csv in the page, waits for the save dialog's window, lets
  // `answer` operate it and resolves with the command's outcome.
  async function exportThroughDialog(args, answer) {
    const before = new Set(visibleWindows());
    await app.browser.execute((a) => {
      window.__exportOutcome = null;
      window.__KORVANE_IPC__.invoke('export_csv', a).then(
        (result) => {
          window.__exportOutcome = { result };
        },
        (e) => {
          window.__exportOutcome = { rejected: String((e && e.message) || e) };
        },
      );
    }, args);

    let dialog;
    for (let i = 0; i < 150 && !dialog; i++) {
      await sleep(100);
      // The new top-level window with a real size (GTK also maps 1×1 helpers).
      dialog = visibleWindows().find((w) => !before.has(w) && !/Geometry: 1x1\b/.test(xdotool('getwindowgeometry', w)));
    }
    assert.ok(dialog, 'the save dialog did not appear');
    xdotool('windowfocus', '--sync', dialog);
    await sleep(300);
    await answer(dialog);

    for (let i = 0; i < 150; i++) {
      const outcome = await app.browser.execute(() => window.__exportOutcome);
      if (outcome) return outcome;
      await sleep(100);
    }
    throw new Error('export_csv did not answer');
  }

  // Keeps the proposed file name and puts the output folder in front of it.
  const saveInto = (folder, shot) => async () => {
    xdotool('key', '--clearmodifiers', 'Home');
    xdotool('type', '--delay', '15', folder + '/');
    if (shot) {
      mkdirSync(screenshotDir, { recursive: true });
      try {
        execFileSync('import', ['-window', 'root', join(screenshotDir, `${shot}.png`)], {
          env: { ...process.env, DISPLAY: app.xvfb?.display ?? process.env.DISPLAY },
        });
      } catch {
        // a picture for people only; ImageMagick may be missing
      }
    }
    xdotool('key', 'Return');
  };

  it('saves the exact text under the proposed name in the chosen folder', async () => {
    const content = 'date,text,views\n2024-05-01,"Привет, ""мир""",1200\r\n2024-05-02,Ещё пост,7\n';
    const outcome = await exportThroughDialog(
      { suggestedName: 'Канал — 30d.csv', content },
      saveInto(outDir, 'export-save-dialog'),
    );
    const path = join(outDir, 'Канал — 30d.csv');
    assert.deepEqual(outcome, { result: { status: 'saved', path } });
    assert.deepEqual(readFileSync(path), Buffer.from(content, 'utf8'));
  });

  it('proposes korvane-export.csv when the page names no file', async () => {
    const folder = join(outDir, 'default-name');
    mkdirSync(folder);
    const outcome = await exportThroughDialog({ content: 'a,b\n' }, saveInto(folder));
    assert.deepEqual(outcome, { result: { status: 'saved', path: join(folder, 'korvane-export.csv') } });
    assert.equal(readFileSync(join(folder, 'korvane-export.csv'), 'utf8'), 'a,b\n');
  });

  it('reports a cancelled dialog and writes nothing', async () => {
    const folder = join(outDir, 'cancelled');
    mkdirSync(folder);
    const outcome = await exportThroughDialog({ suggestedName: 'never.csv', content: 'x' }, async () => {
      xdotool('key', 'Escape');
    });
    assert.deepEqual(outcome, { result: { status: 'cancelled' } });
    assert.deepEqual(readdirSync(folder), []);
    assert.equal(existsSync(join(outDir, 'never.csv')), false);
  });
});
