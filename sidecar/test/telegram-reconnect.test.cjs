'use strict';
// With no route to Telegram (connections accepted and closed at once), the
// engine neither spins nor keeps dialling once the command that needed
// Telegram has failed.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { Engine, API, tempDir, failsWith } = require('../testkit/engine.cjs');

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

/** CPU seconds the process has used (user + system). */
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
}

test('a data centre that closes every connection: few dials while a command waits, none and no CPU after it failed', async () => {
  let accepted = 0;
  const server = net.createServer((socket) => {
    accepted++;
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const engine = new Engine({
    appDir: tempDir('tg-nonet'),
    env: { KORVANE_ENGINE_BACKEND: 'telegram', KORVANE_TG_TIMEOUT_MS: '10000', KORVANE_TG_TEST_DC: `127.0.0.1:${server.address().port}` },
    preload: [path.join(__dirname, '..', 'testkit', 'telegram-dc.cjs')],
  });
  try {
    const started = Date.now();
    const start = engine.request({ op: 'telethon', command: 'auth_start', args: { ...API, phone: '+15550001111' } }, 30_000).then((r) => {
      if (!r.ok) throw new Error(r.error);
      return r.result;
    });
    await failsWith(start, /^Cannot connect to Telegram: .*no answer within 10 s/);
    assert.ok(Date.now() - started < 15_000);
    // Dialled (the library loads within the limit even on a busy machine), but not in a loop.
    assert.ok(accepted >= 1 && accepted <= 8, `${accepted} connections in 10 s`);
    await new Promise((r) => setTimeout(r, 500));
    const dialled = accepted;
    const cpu = cpuSeconds(engine.child.pid);
    await new Promise((r) => setTimeout(r, 10_000));
    const used = cpuSeconds(engine.child.pid) - cpu;
    assert.ok(used < 0.2, `${used.toFixed(2)} CPU-seconds in 10 s`);
    assert.equal(accepted, dialled, 'no connection once nothing needs Telegram');
  } finally {
    await engine.close();
    server.close();
  }
});
