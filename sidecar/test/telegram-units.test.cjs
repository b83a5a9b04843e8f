'use strict';
// The Telegram backend's pure rules.
const test = require('node:test');
const assert = require('node:assert/strict');
const { reconnectWait, RECONNECT_CAP_MS } = require('../dist/lib/telegram/client.cjs');

test('reconnecting: at once after a working connection, then 1 s doubling to the cap', () => {
  const cases = [
    [null, 0],
    [0, 1000],
    [1000, 2000],
    [16000, 32000],
    [32000, RECONNECT_CAP_MS],
    [RECONNECT_CAP_MS, RECONNECT_CAP_MS],
  ];
  for (const [previousWait, wait] of cases) assert.equal(reconnectWait({ previousWait }), wait, String(previousWait));
  assert.equal(RECONNECT_CAP_MS, 60_000);
});
