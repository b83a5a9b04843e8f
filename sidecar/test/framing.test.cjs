'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { LineSplitter } = require('../dist/lib/lines.cjs');
const { rng } = require('../dist/lib/sim/random.cjs');
const { Engine } = require('../testkit/engine.cjs');

// Lines that trip naive framing: multi-byte characters (split mid-character),
// CR LF endings, empty lines, a long line and a last line without its LF.
const LINES = [
  '{"id":1,"op":"store_get","key":"a"}',
  '',
  '{"text":"Привет, мир — ünïcødé 🚀🔥"}',
  'x'.repeat(200_000) + 'é',
  '   padded   ',
  '{"emoji":"👍❤️🤯"}',
];

function split(buf, r) {
  const chunks = [];
  let at = 0;
  while (at < buf.length) {
    const len = r.chance(0.2) ? r.int(1, 3) : r.int(1, 4096);
    chunks.push(buf.subarray(at, at + len));
    at += len;
  }
  return chunks;
}

test('lines come out whole however the stream is chunked', () => {
  const expected = [...LINES, 'last line without a line feed'];
  const wire = Buffer.from(LINES.map((l, i) => l + (i % 2 ? '\r\n' : '\n')).join('') + expected.at(-1), 'utf8');
  for (let round = 0; round < 200; round++) {
    const got = [];
    const splitter = new LineSplitter((l) => got.push(l));
    for (const c of split(wire, rng('framing', round))) splitter.push(c);
    splitter.end();
    assert.deepEqual(got, expected, `round ${round}`);
  }
});

test('the engine answers requests written in arbitrary fragments', async () => {
  const engine = new Engine();
  try {
    const value = { title: 'Кино вечером 🎬', list: Array.from({ length: 300 }, (_, i) => `item ${i} — ✓`) };
    const requests = [
      { id: 1, op: 'store_set', key: 'scan:@kino_vecher', value },
      { id: 2, op: 'store_get', key: 'scan:@kino_vecher' },
      { id: 3, op: 'store_delete', key: 'scan:@kino_vecher' },
      { id: 4, op: 'store_get', key: 'scan:@kino_vecher' },
    ];
    const wire = Buffer.from(requests.map((r) => JSON.stringify(r)).join('\r\n') + '\n', 'utf8');
    for (const c of split(wire, rng('engine-chunks'))) {
      engine.child.stdin.write(c);
      await new Promise((r) => setImmediate(r));
    }
    await engine.until(() => engine.reply(4));
    assert.deepEqual(
      engine.lines.map((l) => l.id),
      [1, 2, 3, 4],
    );
    assert.deepEqual(engine.reply(2).result, value);
    assert.equal(engine.reply(4).result, null);
  } finally {
    await engine.close();
  }
});
