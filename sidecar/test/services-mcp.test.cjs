'use strict';
// The MCP shim as an agent sees it: spawned over stdio by the SDK's own client.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const { engineInProcess, freePort } = require('../testkit/inprocess.cjs');
const { tempDir } = require('../testkit/engine.cjs');
const { listen, send } = require('../testkit/services.cjs');
const { instanceProof } = require('../dist/lib/services/discovery.cjs');

const SHIM = path.join(__dirname, '..', 'mcp-shim.cjs');

test('the shim offers typed tools over the agent API', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  const now = Date.now();
  e.archive.record('@alpha_news', {
    channel: { name: 'Alpha News', subs: 1000 },
    posts: [1, 2, 3].map((id) => ({ id, published_at: new Date(now - id * 3600000).toISOString(), text: `post ${id}`, views: id * 100, forwards: 0, reactions: id })),
  });
  await e.store.set('channels', [{ handle: '@alpha_news', name: 'Alpha News', subs: 1000, delta: '+0', unread: 0 }]);

  const client = new Client({ name: 'korvane-test', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: process.execPath, args: [SHIM], env: { ...process.env, KORVANE_APP_DIR: e.appDir }, stderr: 'pipe' }));
  t.after(() => client.close());
  const text = (r) => r.content.map((c) => c.text).join('');
  const json = (r) => {
    assert.ok(!r.isError, text(r));
    return JSON.parse(text(r));
  };

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((x) => x.name).sort(), ['channel_cited_by', 'channel_sources', 'channel_summary', 'get_posts', 'get_tags', 'korvane_health', 'list_channels', 'network', 'refresh_channel', 'search_posts', 'set_tags']);
  const getPosts = tools.find((x) => x.name === 'get_posts');
  assert.deepEqual(getPosts.inputSchema.required, ['handle']);
  assert.equal(getPosts.inputSchema.properties.limit.type, 'integer');

  // Before the API runs, every tool says how to turn it on.
  const off = await client.callTool({ name: 'korvane_health', arguments: {} });
  assert.equal(off.isError, true);
  assert.match(text(off), /not running.*Settings → Agent API/);

  const port = await freePort();
  await e.run('local_api_configure', { enabled: true, port });
  assert.equal(json(await client.callTool({ name: 'korvane_health', arguments: {} })).ok, true);
  assert.deepEqual(json(await client.callTool({ name: 'list_channels', arguments: {} })).channels.map((c) => [c.handle, c.posts]), [['@alpha_news', 3]]);
  const posts = json(await client.callTool({ name: 'get_posts', arguments: { handle: '@alpha_news', limit: 2 } }));
  assert.deepEqual(posts.posts.map((p) => p.raw_id), [3, 2]);
  assert.equal(json(await client.callTool({ name: 'channel_summary', arguments: { handle: 'alpha_news', range: '7d' } })).current.posts, 3);
  const sources = json(await client.callTool({ name: 'channel_sources', arguments: { handle: 'alpha_news', range: '7d' } }));
  assert.deepEqual([sources.posts, sources.sources], [3, []]);
  assert.deepEqual(json(await client.callTool({ name: 'network', arguments: {} })).nodes.map((n) => n.key), ['@alpha_news']);

  assert.deepEqual(json(await client.callTool({ name: 'set_tags', arguments: { handle: 'alpha_news', tags: ['Space', 'news'] } })).tags, ['space', 'news']);
  assert.deepEqual((await e.store.get('channels'))[0].tags, ['space', 'news']);
  assert.deepEqual(json(await client.callTool({ name: 'get_tags', arguments: { handle: 'alpha_news' } })).tags, ['space', 'news']);

  // The API's refusals come back as tool errors with its message.
  const missing = await client.callTool({ name: 'get_posts', arguments: { handle: 'nobody_here' } });
  assert.equal(missing.isError, true);
  assert.match(text(missing), /@nobody_here is not tracked \(HTTP 404\)/);
  assert.equal(json(await client.callTool({ name: 'search_posts', arguments: { query: 'post', k: 3 } })).status, 'success');
  const refresh = await client.callTool({ name: 'refresh_channel', arguments: { handle: 'alpha_news' } });
  assert.equal(refresh.isError, true);
  assert.match(text(refresh), /HTTP 409/);

  // Arguments outside the tool's schema never reach the API.
  const bad = await client.callTool({ name: 'get_posts', arguments: { handle: 'alpha_news', limit: 0 } }).catch((err) => ({ isError: true, content: [{ text: err.message }] }));
  assert.equal(bad.isError, true);

  // A new token and port are picked up without restarting the shim.
  await e.run('local_api_configure', { regenerate_token: true });
  await e.run('local_api_configure', { enabled: true, port: await freePort() });
  assert.equal(json(await client.callTool({ name: 'korvane_health', arguments: {} })).ok, true);

  await e.run('local_api_configure', { enabled: false });
  assert.match(text(await client.callTool({ name: 'list_channels', arguments: {} })), /not running/);
});

test('the shim sends the token only to the engine start its file names, and never shows it', async (t) => {
  const appDir = tempDir('shim');
  const TOKEN = 'secret-token-0123456789-abcdefghij-KLMNOP';
  const INSTANCE = 'instance-0123456789abcdef';
  // Listens where the file points and answers everything as a Korvane would, without the token.
  const seen = [];
  const impostor = await listen((req, res) => {
    seen.push({ url: req.url, auth: req.headers.authorization });
    send(res, 200, { ok: true, instance: INSTANCE, proof: 'forged' });
  });
  t.after(() => impostor.close());
  // Holds the token, proves itself, and then echoes the token in an error.
  const echo = await listen((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/v1/hello') return send(res, 200, { instance: INSTANCE, proof: instanceProof(TOKEN, INSTANCE, url.searchParams.get('challenge')) });
    send(res, 400, { error: `unknown token ${req.headers.authorization}` });
  });
  t.after(() => echo.close());
  const gone = await freePort();

  const client = new Client({ name: 'korvane-test', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: process.execPath, args: [SHIM], env: { ...process.env, KORVANE_APP_DIR: appDir }, stderr: 'pipe' }));
  t.after(() => client.close());
  const file = path.join(appDir, 'agent-api.json');
  const cases = [
    { label: 'a live impostor on the port', record: { port: impostor.port, token: TOKEN, instance: INSTANCE, pid: process.pid }, text: /not running.*no longer answers/s },
    { label: 'a token with a line break', record: { port: impostor.port, token: 'first-secret-line-0001\nsecond-secret-line-0002', instance: INSTANCE, pid: process.pid }, text: /no usable token/, secrets: ['first-secret-line-0001', 'second-secret-line-0002'] },
    { label: 'a file without an instance', record: { port: impostor.port, token: TOKEN, pid: process.pid }, text: /older Korvane/ },
    { label: 'nothing on the port', record: { port: gone, token: TOKEN, instance: INSTANCE, pid: process.pid }, text: /^Korvane's agent API is not running/ },
    { label: 'an error text holding the token', record: { port: echo.port, token: TOKEN, instance: INSTANCE, pid: process.pid }, text: /^unknown token Bearer \[token\] \(HTTP 400\)$/ },
  ];
  for (const c of cases) {
    fs.writeFileSync(file, JSON.stringify({ url: `http://127.0.0.1:${c.record.port}`, address: '127.0.0.1', ...c.record }), { mode: 0o600 });
    const r = await client.callTool({ name: 'korvane_health', arguments: {} });
    const text = r.content.map((x) => x.text).join('');
    assert.equal(r.isError, true, c.label);
    assert.match(text, c.text, c.label);
    for (const secret of c.secrets || [TOKEN]) assert.ok(!text.includes(secret), `${c.label}: no token in the result`);
  }
  assert.ok(seen.length >= 1, 'the impostor was asked to prove itself');
  assert.ok(seen.every((r) => r.auth === undefined && !r.url.includes('secret')), 'nothing of the token reached the impostor');
});
