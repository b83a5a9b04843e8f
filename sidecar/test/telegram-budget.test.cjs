'use strict';
// Channels resolved once, and the request budget keeping a large refresh
// under the limits the stub enforces (stated below, per method and minute).
const test = require('node:test');
const assert = require('node:assert/strict');
const { tempDir } = require('../testkit/engine.cjs');
const { world, tgEngine, stubState, calls, signIn } = require('../testkit/telegram-world.cjs');

// The stub's Telegram answers FLOOD_WAIT past these counts per minute (engine clock).
const LIMITS = {
  'contacts.resolveUsername': [8, 60_000],
  'channels.getFullChannel': [45, 60_000],
  'messages.getHistory': [150, 60_000],
  'channels.getMessages': [150, 60_000],
  'upload.getFile': [300, 60_000],
};

function channels(n) {
  const out = {};
  for (let i = 0; i < n; i++) out[`chan_${String(i).padStart(3, '0')}`] = { id: 6000 + i, title: `Channel ${i}`, about: '', subs: 100 + i, posts: 12 };
  return out;
}

/** A command as the page sends it after a FLOOD_WAIT: after the wait (the engine clock runs 1000 times faster). */
async function patiently(engine, command, args) {
  for (;;) {
    try {
      return await engine.command(command, args);
    } catch (err) {
      const m = /^FLOOD_WAIT_(\d+)/.exec(err.message);
      if (!m) throw err;
      await new Promise((r) => setTimeout(r, Number(m[1])));
    }
  }
}

test('known channels are never resolved again: a restart with 30 of them refreshes all with no resolveUsername', async () => {
  const dir = tempDir('tg-once');
  const names = Object.keys(channels(30));
  let engine = tgEngine(dir, world({ channels: channels(30), limits: LIMITS }));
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
  const names = Object.keys(channels(100));
  let engine = tgEngine(dir, world({ channels: channels(100), limits: LIMITS }));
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
  const engine = tgEngine(dir, world({ channels: channels(6) }), { KORVANE_TG_STUB_TIME_SCALE: '1' });
  try {
    await signIn(engine);
    const names = Object.keys(channels(6));
    for (const name of names.slice(0, 5)) await engine.command('preview_channel', { username: name });
    await assert.rejects(engine.command('preview_channel', { username: names[5] }), /^Error: FLOOD_WAIT_\d+: Korvane's own budget for resolve requests is spent; wait \d+ seconds \(nothing was sent/);
    assert.equal(calls(dir, 'contacts.resolveUsername'), 5);
  } finally {
    await engine.close();
  }
});
