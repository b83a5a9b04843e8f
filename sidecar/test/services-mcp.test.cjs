'use strict';
// The MCP shim as an agent sees it: spawned over stdio by the SDK's own client.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const { engineInProcess, freePort } = require('../testkit/inprocess.cjs');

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
  assert.deepEqual(tools.map((x) => x.name).sort(), ['channel_summary', 'get_posts', 'get_tags', 'korvane_health', 'list_channels', 'refresh_channel', 'search_posts', 'set_tags']);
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
