'use strict';
// Channels resolved once, and the request budget keeping a large refresh
// under the limits the stub enforces (stated below, per method and minute).
const test = require('node:test');
const assert = require('node:assert/strict');
const { tempDir } = require('../testkit/engine.cjs');
const { STUB_LIMITS, world, tgEngine, stubState, calls, signIn, numberedChannels, patiently } = require('../testkit/telegram-world.cjs');

test('known channels are never resolved again: a restart with 30 of them refreshes all with no resolveUsername', async () => {
  const dir = tempDir('tg-once');
  const names = Object.keys(numberedChannels(30));
  let engine = tgEngine(dir, world({ channels: numberedChannels(30), limits: STUB_LIMITS }));
  try {
    await signIn(engine);
    for (const name of names) await patiently(engine, 'preview_channel', { username: name });
    assert.equal(calls(dir, 'contacts.resolveUsername'), 30);
  } finally {
    await engine.close();
  }
  engine = tgEngine(dir);
  try {
    for (const name of names) {
      const res = await engine.command('refresh_channel', { username: `@${name}`, since_id: 10, ids: [1, 2, 3] });
      assert.equal(res.delta_posts.length, 2);
    }
    assert.equal(calls(dir, 'contacts.resolveUsername'), 30, 'no username resolved after the restart');
  } finally {
    await engine.close();
  }
});

test('a refresh of 100 channels, four at a time, stays under the limits: Telegram never answers FLOOD_WAIT', async () => {
  const dir = tempDir('tg-budget');
  const names = Object.keys(numberedChannels(100));
  let engine = tgEngine(dir, world({ channels: numberedChannels(100), limits: STUB_LIMITS }));
  try {
    await signIn(engine);
    for (const name of names) await patiently(engine, 'preview_channel', { username: name });
  } finally {
    await engine.close();
  }
  // The engine's clock runs 10 times faster here (not 1000): the requests
  // themselves take real time, and the stub's minute must hold a burst of them.
  engine = tgEngine(dir, null, { KORVANE_TG_STUB_TIME_SCALE: '0.1' });
  try {
    const floodsBefore = stubState(dir).floods || 0;
    // As the agent API runs refreshes: a few at once, the next as one ends.
    const queue = [...names];
    const refreshed = [];
    const worker = async () => {
      for (let name = queue.shift(); name; name = queue.shift()) refreshed.push(await engine.command('refresh_channel', { username: name, since_id: 6, ids: [1, 2, 3, 4, 5] }));
    };
    await Promise.all([worker(), worker(), worker(), worker()]);
    assert.equal(refreshed.length, 100);
    assert.ok(refreshed.every((r) => r.refreshed_posts.length === 5 && r.delta_posts.length === 6));
    assert.equal((stubState(dir).floods || 0) - floodsBefore, 0, 'Telegram never answered FLOOD_WAIT');
    assert.equal(calls(dir, 'contacts.resolveUsername'), 100);
  } finally {
    await engine.close();
  }
});

test('a renamed channel is resolved again when Telegram says the kept one is invalid', async () => {
  const dir = tempDir('tg-rename');
  const engine = tgEngine(dir, world());
  try {
    await signIn(engine);
    await engine.command('preview_channel', { username: 'rocket_news' });
    // The channel was deleted; the name now belongs to another channel.
    const s = stubState(dir);
    s.channels.rocket_news = { ...s.channels.rocket_news, id: 7777 };
    require('node:fs').writeFileSync(require('node:path').join(dir, 'tg-stub.json'), JSON.stringify(s));
    const res = await engine.command('refresh_channel', { username: 'rocket_news', ids: [1] });
    assert.equal(res.refreshed_posts.length, 1);
    assert.equal(calls(dir, 'contacts.resolveUsername'), 2);
  } finally {
    await engine.close();
  }
});

test("past its budget a command fails at once with the wait, and nothing is sent", async () => {
  const dir = tempDir('tg-spent');
  // On the real clock: the sixth username within a minute is past the resolve budget.
  const engine = tgEngine(dir, world({ channels: numberedChannels(6) }), { KORVANE_TG_STUB_TIME_SCALE: '1' });
  try {
    await signIn(engine);
    const names = Object.keys(numberedChannels(6));
    for (const name of names.slice(0, 5)) await engine.command('preview_channel', { username: name });
    await assert.rejects(engine.command('preview_channel', { username: names[5] }), /^Error: FLOOD_WAIT_\d+: Korvane's own budget for resolve requests is spent; wait \d+ seconds \(nothing was sent/);
    assert.equal(calls(dir, 'contacts.resolveUsername'), 5);
  } finally {
    await engine.close();
  }
});
