'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { createServices } = require('../dist/lib/services/index.cjs');
const { aiConfig, keyHint } = require('../dist/lib/services/ai.cjs');
const { fakeAiProvider } = require('../testkit/ai_provider.cjs');
const { listen, send } = require('../testkit/services.cjs');
const { Engine, tempDir } = require('../testkit/engine.cjs');

const GOOD = 'sk-or-v1-0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab';
const BROKE = 'sk-or-v1-nocredit0000000000000000000000000000000000000000000000000000';
const UNPAID = 'sk-or-v1-payment000000000000000000000000000000000000000000000000000000';
const FAULTY = 'sk-or-v1-boom00000000000000000000000000000000000000000000000000000000';

let provider;
test.before(async () => {
  provider = await fakeAiProvider({
    key: GOOD,
    keys: {
      [GOOD]: { status: 200, body: { data: { label: 'sk-or-v1-012…9ab', limit: null, limit_remaining: null, usage: 1.5 } } },
      [BROKE]: { status: 200, body: { data: { label: 'x', limit: 5, limit_remaining: 0, usage: 5 } } },
      [UNPAID]: { status: 402, body: { error: { code: 402, message: 'Insufficient credits' } } },
      [FAULTY]: { status: 503, body: { error: { code: 503, message: 'upstream overloaded' } } },
    },
  });
});
test.after(() => provider.close());

function services(env = {}) {
  const appDir = tempDir('ai');
  const logs = [];
  const svc = createServices({ appDir, env: { KORVANE_AI_BASE_URL: provider.baseUrl, ...env }, log: (m) => logs.push(m), store: null, archive: null });
  return { appDir, logs, svc, run: (c, a = {}) => svc.execute(c, a, { notify() {}, log() {} }) };
}

test('verification outcomes follow the provider; only usable keys are kept', async () => {
  const cases = [
    { key: GOOD, outcome: { ok: true }, kept: true, verified: true },
    { key: `  ${GOOD}\n`, outcome: { ok: true }, kept: true, verified: true },
    { key: BROKE, outcome: { ok: false, error: 'no_credit' }, kept: true, verified: false },
    { key: UNPAID, outcome: { ok: false, error: 'no_credit' }, kept: true, verified: false },
    { key: 'sk-or-v1-wrong', outcome: { ok: false, error: 'invalid_key' }, kept: false },
    { key: '   ', outcome: { ok: false, error: 'empty' }, kept: false, sent: false },
    { key: undefined, outcome: { ok: false, error: 'empty' }, kept: false, sent: false },
  ];
  for (const c of cases) {
    const { run } = services();
    const before = provider.requests.length;
    assert.deepEqual(await run('ai_settings_verify', { api_key: c.key }), c.outcome, String(c.key));
    const sent = provider.requests.slice(before);
    if (c.sent === false) assert.equal(sent.length, 0, 'nothing is sent for an empty key');
    else assert.deepEqual(sent.map((r) => r.auth), [`Bearer ${c.key.trim()}`]);
    const got = await run('ai_settings_get');
    assert.equal(got.hasKey, c.kept, `hasKey for ${c.key}`);
    assert.equal(got.verified, !!c.verified, `verified for ${c.key}`);
    assert.equal(got.embedModel, 'google/gemini-embedding-2');
  }
});

test('a refused key leaves the saved one in place; clear removes it', async () => {
  const { run, appDir } = services();
  await run('ai_settings_verify', { api_key: GOOD });
  assert.deepEqual(await run('ai_settings_verify', { api_key: 'sk-or-v1-wrong' }), { ok: false, error: 'invalid_key' });
  assert.deepEqual(await run('ai_settings_get'), { verified: true, hasKey: true, keyHint: 'sk-or-v1-…89ab', embedModel: 'google/gemini-embedding-2' });
  assert.equal(aiConfig(appDir, { KORVANE_AI_BASE_URL: provider.baseUrl }).apiKey, GOOD);
  assert.equal(await run('ai_settings_clear'), null);
  assert.deepEqual(await run('ai_settings_get'), { verified: false, hasKey: false, keyHint: '', embedModel: 'google/gemini-embedding-2' });
  assert.equal(aiConfig(appDir, {}).apiKey, null);
});

test('provider failures come back as texts, and the key is kept unverified', async () => {
  const down = await listen(() => {});
  const downUrl = `${down.url}/api/v1`;
  await down.close();
  const cases = [
    { env: {}, key: FAULTY, error: /^the AI provider answered HTTP 503: upstream overloaded$/ },
    { env: { KORVANE_AI_BASE_URL: downUrl }, key: GOOD, error: /^cannot reach the AI provider: ECONNREFUSED$/ },
  ];
  for (const c of cases) {
    const { run } = services(c.env);
    const out = await run('ai_settings_verify', { api_key: c.key });
    assert.equal(out.ok, false);
    assert.match(out.error, c.error);
    assert.doesNotMatch(out.error, /sk-or/, 'the key never shows in an error');
    const got = await run('ai_settings_get');
    assert.equal(got.hasKey, true);
    assert.equal(got.verified, false);
  }
});

test('a key is never sent to a plain-http address off this computer', async () => {
  const { run } = services({ KORVANE_AI_BASE_URL: 'http://example.com/api/v1' });
  const before = provider.requests.length;
  const out = await run('ai_settings_verify', { api_key: GOOD });
  assert.equal(out.ok, false);
  assert.match(out.error, /KORVANE_AI_BASE_URL must be an https:\/\/ address/);
  assert.equal(provider.requests.length, before);
  assert.equal((await run('ai_settings_get')).hasKey, false);
});

test('aiConfig hands other modules the key, address and models', async () => {
  const { run, appDir } = services();
  assert.deepEqual(aiConfig(appDir, {}), {
    apiKey: null,
    baseUrl: 'https://openrouter.ai/api/v1',
    embedModel: 'google/gemini-embedding-2',
    chatModel: 'google/gemini-2.5-flash',
    verified: false,
  });
  await run('ai_settings_verify', { api_key: GOOD });
  const cfg = aiConfig(appDir, { KORVANE_AI_BASE_URL: `${provider.baseUrl}/`, KORVANE_AI_EMBED_MODEL: 'x/embed' });
  assert.equal(cfg.apiKey, GOOD);
  assert.equal(cfg.verified, true);
  assert.equal(cfg.baseUrl, provider.baseUrl);
  assert.equal(cfg.embedModel, 'x/embed');
  assert.equal(aiConfig(appDir, { KORVANE_AI_BASE_URL: 'ftp://x' }).baseUrl, null);
});

test('key hints show the prefix and last four, never most of the key', () => {
  const cases = [
    [GOOD, 'sk-or-v1-…89ab'],
    ['abcdefghijklmnopqrstuvwx', '…uvwx'],
    ['sk-or-v1-abcdefgh', '…efgh'],
    ['short-key', '…'],
    ['', ''],
    [null, ''],
  ];
  for (const [key, hint] of cases) assert.equal(keyHint(key), hint, String(key));
});

test('through the engine process: the key file is private and the key is never logged', async () => {
  const engine = new Engine({ env: { KORVANE_AI_BASE_URL: provider.baseUrl } });
  try {
    assert.deepEqual(await engine.command('ai_settings_verify', { api_key: GOOD }, false), { ok: true });
    const got = await engine.command('ai_settings_get', {}, false);
    assert.equal(got.verified, true);
    const file = path.join(engine.appDir, 'config.json');
    assert.equal(fs.statSync(file).mode & 0o777, 0o600);
    assert.equal(JSON.parse(fs.readFileSync(file, 'utf8')).ai.apiKey, GOOD);
  } finally {
    await engine.close();
  }
  assert.doesNotMatch(engine.stderr, /0123456789abcdef0123/);
});

test('only the key endpoint\'s own JSON verifies a key: pages, empty records, cut, huge or redirected answers do not', async (t) => {
  let targetHits = 0;
  const target = await listen((req, res) => {
    targetHits++;
    send(res, 200, { data: { label: 'elsewhere', limit_remaining: null } });
  });
  t.after(() => target.close());
  const answers = {
    html: (res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>Sign in</title>');
    },
    empty: (res) => send(res, 200, {}),
    bare: (res) => send(res, 200, { data: {} }),
    cut: (res) => {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': '500' });
      res.write('{"data": {"label": "x"');
      setTimeout(() => res.destroy(), 20);
    },
    huge: (res) => send(res, 200, { data: { label: 'x', pad: 'x'.repeat(200 * 1024) } }),
    redirect: (res) => {
      res.writeHead(307, { Location: `${target.url}/api/v1/key` });
      res.end();
    },
  };
  const odd = await listen((req, res) => answers[/^Bearer sk-(\w+)-/.exec(req.headers.authorization)[1]](res));
  t.after(() => odd.close());
  const cases = [
    ['html', /^http:\/\/127\.0\.0\.1:\d+\/api\/v1\/key did not answer as the AI provider's key endpoint does/],
    ['empty', /did not answer as the AI provider's key endpoint does/],
    ['bare', /did not answer as the AI provider's key endpoint does/],
    ['cut', /^cannot reach the AI provider: /],
    ['huge', /^the AI provider answered more than 64 KB$/],
    ['redirect', /^the AI provider answered with a redirect, which is refused$/],
  ];
  for (const [kind, error] of cases) {
    const { run } = services({ KORVANE_AI_BASE_URL: `${odd.url}/api/v1` });
    const out = await run('ai_settings_verify', { api_key: `sk-${kind}-0123456789abcdef` });
    assert.equal(out.ok, false, kind);
    assert.match(out.error, error, kind);
    assert.equal((await run('ai_settings_get')).verified, false, kind);
  }
  assert.equal(targetHits, 0, 'the key never followed a redirect');
});
