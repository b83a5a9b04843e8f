'use strict';
// The engine keys channels by the page's canonical handle, so the archive,
// the agent API and cloud sync name a channel as the page stores it; only a
// username sent to Telegram must be one as typed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { channelHandle, parseUsername } = require('../dist/lib/handles.cjs');
const { canonicalHandle } = require('../dist/shared/handles.js');
const { Archive } = require('../dist/lib/archive.cjs');
const { tempDir } = require('../testkit/engine.cjs');

test('channel handles follow the canonical rule; Telegram usernames are taken only as typed', () => {
  const cases = [
    // input, channel handle, username sent to Telegram
    ['@My-Chan', '@mychan', null],
    ['  @@TechPulse_Daily ', '@techpulse_daily', 'techpulse_daily'],
    ['https://t.me/s/Space_Frontier', '@space_frontier', 'space_frontier'],
    ['telegram.me/market_brief?x=1', '@market_brief', 'market_brief'],
    ['a!', null, null],
    ['1channel', null, null],
    ['', null, null],
    [42, null, null],
  ];
  for (const [input, handle, username] of cases) {
    assert.equal(channelHandle(input), handle, `channel handle of ${JSON.stringify(input)}`);
    if (handle) assert.equal(handle, canonicalHandle(input), 'the page holds the same handle');
    assert.equal(parseUsername(input), username, `username of ${JSON.stringify(input)}`);
  }
});

test('posts recorded under a handle as typed are found under the page\'s handle', () => {
  const archive = new Archive(tempDir('handles'));
  try {
    archive.record('@My-Chan', { channel: { name: 'Mine', subs: 3 }, posts: [{ id: 5, text: 'hello', views: 2 }] });
    assert.equal(archive.post('@mychan', 5).text, 'hello');
    assert.deepEqual(archive.channels().map((c) => c.handle), ['@mychan']);
  } finally {
    archive.close();
  }
});
