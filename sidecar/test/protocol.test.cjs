'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { Engine, API } = require('../testkit/engine.cjs');

test('every request gets exactly one well-formed reply; bad lines are logged and skipped', async () => {
  const engine = new Engine();
  try {
    const cases = [
      // [raw line, expected reply (null: no reply), stderr fragment]
      ['this is not json', null, 'not JSON'],
      ['[1,2,3]', null, 'not a JSON object'],
      ['"text"', null, 'not a JSON object'],
      ['{"op":"store_get","key":"k"}', null, 'without a usable id'],
      ['{"id":"7","op":"store_get","key":"k"}', null, 'without a usable id'],
      ['{"id":2.5,"op":"store_get","key":"k"}', null, 'without a usable id'],
      ['{"id":-1,"op":"store_get","key":"k"}', null, 'without a usable id'],
      ['{"id":10,"op":"frobnicate"}', { id: 10, ok: false, error: 'unknown op: frobnicate' }, 'unknown op: frobnicate'],
      ['{"id":11}', { id: 11, ok: false, error: 'unknown op: missing' }],
      ['{"id":12,"op":"telethon","command":"frobnicate_posts","args":{}}', { id: 12, ok: false, error: 'unknown command: frobnicate_posts' }, 'unknown command: frobnicate_posts'],
      ['{"id":13,"op":"telethon","command":"sync_status","args":{}}', { id: 13, ok: true, result: { serverUrl: '', nodeToken: '', enabled: false, draining: false, lastSyncAt: null, lastError: null } }],
      ['{"id":14,"op":"telethon","args":{}}', { id: 14, ok: false, error: 'telethon: command must be a non-empty text' }],
      ['{"id":15,"op":"store_get","key":5}', { id: 15, ok: false, error: 'store_get: key must be a string' }],
      ['{"id":16,"op":"store_set","key":"k"}', { id: 16, ok: false, error: 'store_set: value is required' }],
      ['{"id":17,"op":"store_set","key":"k","value":null}', { id: 17, ok: true, result: null }],
      ['{"id":18,"op":"store_get","key":"never set"}', { id: 18, ok: true, result: null }],
      ['  {"id":19,"op":"store_delete","key":"never set"}  ', { id: 19, ok: true, result: null }],
      [`{"id":20,"op":"telethon","command":"auth_status","args":${JSON.stringify(API)}}`, { id: 20, ok: true, result: { status: 'unauthorized' } }],
      ['{"id":21,"op":"telethon","command":"auth_status","args":{}}', { id: 21, ok: false, error: 'API_ID_INVALID: api_id must be a number made of digits; api_hash must be 32 hexadecimal characters' }],
    ];
    engine.writeRaw(cases.map((c) => c[0]).join('\n') + '\n\n');
    const expected = cases.filter((c) => c[1]).map((c) => c[1]);
    await engine.until(() => engine.lines.length >= expected.length);
    // A last request proves the process is still serving after all of that.
    const alive = await engine.request({ op: 'store_get', key: 'k' });
    assert.deepEqual(alive.result, null);
    const byId = new Map(engine.lines.map((l) => [l.id, l]));
    assert.equal(byId.size, engine.lines.length, 'one reply per id');
    for (const want of expected) {
      const got = byId.get(want.id);
      assert.deepEqual(got, want, `reply ${want.id}`);
      assert.deepEqual(Object.keys(got).sort(), want.ok ? ['id', 'ok', 'result'] : ['error', 'id', 'ok']);
    }
    for (const [raw, , fragment] of cases) if (fragment) assert.match(engine.stderr, new RegExp(fragment), raw);
    const { code } = await engine.close();
    assert.equal(code, 0);
  } finally {
    engine.child.kill();
  }
});

// Watchdog: a stuck engine must fail the test rather than hang the run.
test('a background pass and a slow command never hold up store calls, which are answered in order', { timeout: 120_000 }, async () => {
  // The QR poll waits far longer than the store calls can take on a loaded machine.
  const engine = new Engine({ env: { KORVANE_SIM_BATCH_MS: '15', KORVANE_SIM_QR_POLL_MS: '60000' } });
  try {
    await engine.signIn();
    const scan = await engine.command('scan_channel', { username: 'techpulse_daily', offset_id: 0 });
    assert.equal(scan.background.cap, 5000);
    await engine.until(() => engine.notices('background').length > 0);
    // A QR poll that takes seconds to answer sits in front of the store calls.
    await engine.command('auth_qr_start');
    const pollId = engine.send({ op: 'telethon', command: 'auth_qr_poll', args: API });
    const first = engine.nextId;
    let batch = '';
    for (let i = 0; i < 1000; i++) {
      const id = first + i;
      batch += JSON.stringify(i % 2 ? { id, op: 'store_get', key: `k${i - 1}` } : { id, op: 'store_set', key: `k${i}`, value: { i } }) + '\n';
    }
    engine.nextId += 1000;
    engine.writeRaw(batch);
    await engine.until(() => engine.reply(first + 999), 60_000);
    const storeReplies = engine.lines.filter((l) => l.id >= first);
    assert.deepEqual(
      storeReplies.map((l) => l.id),
      Array.from({ length: 1000 }, (_, i) => first + i),
      'answered in order of arrival',
    );
    for (let i = 1; i < 1000; i += 2) assert.deepEqual(engine.reply(first + i).result, { i: i - 1 });
    assert.equal(engine.reply(pollId), undefined, 'the slow poll is still waiting');
    assert.equal(engine.notices('background_complete').length, 0, 'the background pass is still running');
    await engine.command('cancel_background_scan', {}, false);
    assert.equal(engine.notices('background_error').length, 1);
  } finally {
    await engine.close();
  }
});

// The engine hands the host raw line bytes; tests and other callers give text.
for (const [label, asLine] of [['text', (s) => s], ['bytes', (s) => Buffer.from(s)]]) {
test(`store_set keeps any value exactly, whatever the layout of its line (lines as ${label})`, async () => {
  const { Host } = require('../dist/lib/protocol.cjs');
  const { StoreClient } = require('../dist/lib/storeClient.cjs');
  const { tempDir } = require('../testkit/engine.cjs');
  const store = new StoreClient(tempDir('lines'));
  const out = [];
  const logs = [];
  const host = new Host({ store, backend: { has: () => false }, write: (l) => out.push(JSON.parse((Array.isArray(l) ? Buffer.concat(l) : l).toString())), log: (m) => logs.push(m) });
  const send = async (line) => {
    host.handleLine(asLine(line));
    await host.whenIdle();
  };
  const nasty = ['}', ']', ',', '"', '\\', '\\"', '"value":1', 'a\\"},"value":', 'é 🚀 Привет', '\u2028', '\n\t\u0001'];
  const values = [null, 0, -1.5e-7, true, 'plain', nasty, { value: nasty, nested: [{ '}': '{' }, []] }, { posts: nasty.map((t, i) => ({ rawId: i, text: t })) }];
  try {
    let id = 1;
    for (const [i, value] of values.entries()) {
      const key = nasty[i % nasty.length] + `#${i}`;
      const compact = (setId) => JSON.stringify({ id: setId, key, op: 'store_set', value });
      const spaced = (setId) => JSON.stringify({ op: 'store_set', value, key, id: setId }, null, 1).replace(/\n/g, ' ');
      for (const form of [compact, spaced]) {
        const setId = id++;
        const getId = id++;
        await send(form(setId));
        await send(JSON.stringify({ id: getId, key, op: 'store_get' }));
        assert.deepEqual(out.slice(-2), [{ id: setId, ok: true, result: null }, { id: getId, ok: true, result: value }], form(setId));
        await store.delete(key);
      }
    }
    // Lines that look like the compact form but are not plain JSON objects of one value.
    const cases = [
      ['{"id":90,"key":"k","op":"store_set","value":1,"value":2}', 2],
      ['{"id":91,"key":"k","op":"store_set","value":1,"zz":3}', 1],
      ['{"id":92,"key":"k","op":"store_set","value":[1,2]', undefined],
      ['{"id":093,"key":"k","op":"store_set","value":5}', undefined],
      ['{"id":94,"key":"k\u0001","op":"store_set","value":6}', undefined],
      ['{"id":95,"key":"k","op":"store_set","value":"a\u0001"}', undefined],
      ['{"id":96,"key":"k","op":"store_set","value":{"a":1,}}', undefined],
      ['{"id":97,"key":"","op":"store_set","value":[1,{"b":[true,null,-0.5e+3]}]}', [1, { b: [true, null, -500] }]],
      ['{"id":98,"key":"k","op":"store_set","value":"x"} ', 'x'],
    ];
    for (const [line, stored] of cases) {
      await store.set('k', 'before');
      const before = out.length;
      await send(line);
      assert.equal(out.length - before, stored === undefined ? 0 : 1, line);
      assert.deepEqual(await store.get(line.includes('"key":""') ? '' : 'k'), stored === undefined ? 'before' : stored, line);
    }
    assert.equal(logs.filter((l) => /not JSON/.test(l)).length, 5);
    // Bytes that are not UTF-8 are refused, never stored with replacement characters.
    if (label === 'bytes') {
      const bad = Buffer.concat([Buffer.from('{"id":99,"key":"k","op":"store_set","value":"a'), Buffer.from([0xff, 0xc3]), Buffer.from('b"}')]);
      await send(bad);
      assert.deepEqual(out.at(-1), { id: 99, ok: false, error: 'request is not valid UTF-8' });
      assert.equal(await store.get('k'), 'x');
    }
  } finally {
    await store.close();
  }
});
}

test('an unknown backend fails every engine command with the reason, and the store still works', async () => {
  const engine = new Engine({ env: { KORVANE_ENGINE_BACKEND: 'nonesuch' } });
  try {
    const r = await engine.request({ op: 'telethon', command: 'auth_status', args: API });
    assert.match(r.error, /^unknown engine backend: nonesuch \(available: /);
    assert.equal(r.ok, false);
    await engine.request({ op: 'store_set', key: 'language', value: 'ru' });
    assert.equal((await engine.request({ op: 'store_get', key: 'language' })).result, 'ru');
    assert.match(engine.stderr, /unknown engine backend: nonesuch/);
  } finally {
    await engine.close();
  }
});
