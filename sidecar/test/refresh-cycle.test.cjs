'use strict';
// Refreshing every channel: the cycle's order and its pace through the
// request budget, on the Telegram stub's per-minute limits.
const test = require('node:test');
const assert = require('node:assert/strict');
const { tempDir } = require('../testkit/engine.cjs');
const { STUB_LIMITS, world, tgEngine, stubState, calls, signIn, numberedChannels, patiently } = require('../testkit/telegram-world.cjs');
const { cycleOrder } = require('../dist/lib/services/cycle.cjs');

test('a cycle takes channels never refreshed first, then the least recently refreshed, list order between equals', () => {
  const seen = new Map([
    ['@b', '2026-12-01T10:00:00.000Z'],
    ['@c', '2026-12-01T09:00:00.000Z'],
    ['@d', null],
    ['@e', '2026-12-01T09:00:00.000Z'],
  ]);
  assert.deepEqual(cycleOrder(['@a', '@b', '@c', '@d', '@e'], seen), ['@a', '@d', '@c', '@e', '@b']);
});

test('refresh all of 100 channels on the stub: oldest first, each once, no FLOOD_WAIT', async () => {
  const dir = tempDir('tg-cycle');
  const names = Object.keys(numberedChannels(100));
  // Each channel refreshed once before, in an order of its own: the cycle must follow it.
  const before = [...names].sort((a, b) => ((a.charCodeAt(7) * 31 + Number(a.slice(5))) % 97) - ((b.charCodeAt(7) * 31 + Number(b.slice(5))) % 97));
  let engine = tgEngine(dir, world({ channels: numberedChannels(100), limits: STUB_LIMITS }));
  try {
    await signIn(engine);
    for (const name of before) {
      await patiently(engine, 'refresh_channel', { username: name, since_id: 1 });
      await new Promise((r) => setTimeout(r, 2)); // distinct sighting times
    }
  } finally {
    await engine.close();
  }
  // The engine's clock runs 10 times faster here: the requests themselves take
  // real time, and the stub's minute must hold a burst of them.
  engine = tgEngine(dir, null, { KORVANE_TG_STUB_TIME_SCALE: '0.1' });
  try {
    const floods = stubState(dir).floods || 0;
    const history = calls(dir, 'messages.getHistory');
    const answer = await engine.command('refresh_all', { handles: names.map((n) => `@${n}`) });
    assert.deepEqual(answer, { status: 'started', running: true, done: 0, total: 100, failed: 0 });
    // A second press joins the running cycle.
    assert.equal((await engine.command('refresh_all', { handles: names.map((n) => `@${n}`) })).total, 100);
    await engine.until(() => engine.notices('refresh_cycle_complete').length > 0, 120_000);
    const done = engine.notices('refresh_cycle');
    assert.deepEqual(done.filter((n) => n.error), []);
    assert.deepEqual(done.map((n) => n.done), names.map((_, i) => i + 1));
    // Four run at once, so completions may swap within a window of four.
    const order = done.map((n) => n.handle.slice(1));
    assert.deepEqual([...order].sort(), [...names].sort(), 'every channel once');
    for (let i = 0; i < order.length; i++) assert.ok(Math.abs(before.indexOf(order[i]) - i) < 4, `${order[i]} at ${i}, refreshed ${before.indexOf(order[i])}th before`);
    assert.deepEqual(engine.notices('refresh_cycle_complete'), [{ type: 'refresh_cycle_complete', total: 100, done: 100, failed: 0 }]);
    assert.equal((stubState(dir).floods || 0) - floods, 0, 'Telegram never answered FLOOD_WAIT');
    assert.equal(calls(dir, 'messages.getHistory') - history, 100, 'one page of history per channel');
  } finally {
    await engine.close();
  }
});
