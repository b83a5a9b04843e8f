// A large media file on the real shell: served while page calls go on, and
// streamed, so the shell's memory stays flat whatever the file's size.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readFileSync, readlinkSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, descendants, startKorvane } from './lib/harness.mjs';

const GIB = 1024 ** 3;

/** The shell's own process: the descendant of the driver running build/korvane. */
function shellPid(driverPid) {
  for (const pid of descendants(driverPid)) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === join(buildDir, 'korvane')) return pid;
    } catch {
      // not ours to read, or gone
    }
  }
  throw new Error('the shell process was not found');
}

const residentKb = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
/** Bytes the process has read from files and pipes so far. */
const bytesRead = (pid) => Number(/rchar:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/io`, 'utf8'))[1]);

describe('a 1 GB media file', { timeout: 600000 }, () => {
  let app;
  before(async () => {
    const home = mkdtempSync(join(tmpdir(), 'korvane-e2e-media-'));
    const media = join(home, '.local/share/Korvane/media');
    mkdirSync(media, { recursive: true });
    // Sparse: a gigabyte of zeros that takes no disk space.
    const fd = openSync(join(media, 'big.mp4'), 'w');
    ftruncateSync(fd, GIB);
    writeSync(fd, 'TAIL', GIB - 4); // marks the end, for the range request
    closeSync(fd);
    app = await startKorvane({ name: 'media', home });
  });
  after(async () => {
    await app?.stop({ removeHome: true });
  });

  // The page takes the first piece of the file, then calls the shell and stops
  // reading once the call answered. A shell that reads the whole file before
  // answering anything has read a gigabyte by then; a streaming one, a little.
  it('answers a page call while it serves the file, before reading the file whole', async () => {
    const pid = shellPid(app.driver.pid);
    const before = bytesRead(pid);
    const answered = await app.browser.executeAsync(async (url, done) => {
      try {
        const response = await fetch(url);
        const reader = response.body.getReader();
        await reader.read();
        const dir = await window.__KORVANE_IPC__.invoke('get_media_dir');
        await reader.cancel();
        done({ status: response.status, type: response.headers.get('content-type'), dir });
      } catch (e) {
        done({ failure: String(e) });
      }
    }, 'korvane-media://big.mp4');
    const read = bytesRead(pid) - before;
    assert.deepEqual(answered, {
      status: 200,
      type: 'video/mp4',
      dir: join(app.appDir, 'media'),
    });
    assert.ok(read < GIB, `the shell read ${read} bytes before the call answered`);
  });

  it("streams the whole file while the shell's memory stays flat", async () => {
    const pid = shellPid(app.driver.pid);
    const before = residentKb(pid);
    let peak = before;
    const sampler = setInterval(() => {
      try {
        peak = Math.max(peak, residentKb(pid));
      } catch {
        // the shell is gone; the read below fails then
      }
    }, 100);
    let progress;
    try {
      // Started here, read in the page and polled: a gigabyte through the
      // web view takes longer than one WebDriver request may.
      await app.browser.execute((url) => {
        const state = (window.__mediaRead = { bytes: 0, finished: false, failure: null });
        fetch(url)
          .then(async (response) => {
            const reader = response.body.getReader();
            for (;;) {
              const { done, value } = await reader.read();
              if (done) break;
              state.bytes += value.length;
            }
            state.finished = true;
          })
          .catch((e) => {
            state.failure = String(e);
          });
      }, 'korvane-media://big.mp4');
      await app.browser.waitUntil(
        async () => {
          progress = await app.browser.execute(() => window.__mediaRead);
          return progress.finished || progress.failure;
        },
        { timeout: 480000, interval: 1000, timeoutMsg: 'the file was not read to its end' },
      );
    } finally {
      clearInterval(sampler);
    }
    assert.equal(progress.failure, null);
    assert.equal(progress.bytes, GIB);
    // Holding the file would take a gigabyte; streaming takes a few buffers.
    const grewMb = (peak - before) / 1024;
    assert.ok(grewMb < 256, `the shell grew by ${grewMb.toFixed(0)} MB while serving the file`);
  });

  it('answers the part a seeking video asks for', async () => {
    const part = await app.browser.executeAsync(async (url, done) => {
      const response = await fetch(url, { headers: { Range: 'bytes=1073741820-' } });
      const body = new Uint8Array(await response.arrayBuffer());
      done({ status: response.status, text: new TextDecoder().decode(body) });
    }, 'korvane-media://big.mp4');
    assert.deepEqual(part, { status: 206, text: 'TAIL' });
  });
});
