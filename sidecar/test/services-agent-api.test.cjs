'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { engineInProcess, freePort } = require('../testkit/inprocess.cjs');
const { Engine } = require('../testkit/engine.cjs');
const { summarize } = require('../dist/lib/services/summary.cjs');
const { AgentApi } = require('../dist/lib/services/agent-api.cjs');

const DAY = 86400000;

/** A raw HTTP request with exactly the headers given. */
function raw(port, { method = 'GET', path: p = '/v1/health', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: p, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        resolve({ status: res.statusCode, headers: res.headers, body: text ? JSON.parse(text) : null });
      });
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

/** Starts the agent API of `e` on a free port; returns its status and a client. */
async function start(e, extra = {}) {
  const port = await freePort();
  const status = await e.run('local_api_configure', { enabled: true, port, ...extra });
  const call = async (p, { method = 'GET', body, token = status.token } = {}) => {
    const res = await fetch(`${status.url}${p}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}) },
      body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
    });
    return { status: res.status, body: await res.json() };
  };
  return { port, status, call };
}

const refused = (port) => raw(port).then(
  () => false,
  (err) => err.code === 'ECONNREFUSED',
);

test('the gate: token, browsers and foreign hosts', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  const { port, status } = await start(e);
  const ok = `Bearer ${status.token}`;
  const cases = [
    { label: 'no token', headers: {}, status: 401 },
    { label: 'wrong token', headers: { Authorization: `Bearer ${status.token.slice(0, -1)}x` }, status: 401 },
    { label: 'token of another length', headers: { Authorization: 'Bearer abc' }, status: 401 },
    { label: 'basic scheme', headers: { Authorization: `Basic ${status.token}` }, status: 401 },
    { label: 'good token', headers: { Authorization: ok }, status: 200 },
    { label: 'scheme in lower case', headers: { Authorization: `bearer ${status.token}` }, status: 200 },
    { label: 'localhost host', headers: { Authorization: ok, Host: `localhost:${port}` }, status: 200 },
    { label: 'browser origin', headers: { Authorization: ok, Origin: 'https://evil.example' }, status: 403 },
    { label: 'null origin', headers: { Authorization: ok, Origin: 'null' }, status: 403 },
    { label: 'fetch metadata', headers: { Authorization: ok, 'Sec-Fetch-Site': 'same-origin' }, status: 403 },
    { label: 'rebound host name', headers: { Authorization: ok, Host: `evil.example:${port}` }, status: 403 },
    { label: 'other port', headers: { Authorization: ok, Host: `127.0.0.1:${port + 1}` }, status: 403 },
    { label: 'host without port', headers: { Authorization: ok, Host: '127.0.0.1' }, status: 403 },
  ];
  for (const c of cases) {
    const res = await raw(port, { headers: c.headers });
    assert.equal(res.status, c.status, c.label);
    if (c.status !== 200) assert.equal(typeof res.body.error, 'string', `${c.label}: JSON error`);
    if (c.status === 401) assert.equal(res.headers['www-authenticate'], 'Bearer');
    if (c.status === 200) assert.equal(res.body.ok, true);
  }
});

test('off by default; start, new token, new port, stop, and the discovery file', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  const discovery = path.join(e.appDir, 'agent-api.json');
  const before = await e.run('local_api_status');
  assert.equal(before.running, false);
  assert.equal(before.configured_port, 8787);
  assert.equal(before.discovery_file, discovery);
  assert.ok(path.isAbsolute(before.mcp_shim) && fs.existsSync(before.mcp_shim), 'mcp_shim names the shim file');
  assert.equal(fs.existsSync(discovery), false);

  const first = await start(e);
  assert.equal(first.status.running, true);
  assert.equal(first.status.url, `http://127.0.0.1:${first.port}`);
  assert.equal(first.status.configured_port, first.port);
  assert.equal(fs.statSync(discovery).mode & 0o777, 0o600);
  assert.deepEqual(JSON.parse(fs.readFileSync(discovery, 'utf8')), {
    url: first.status.url,
    address: '127.0.0.1',
    port: first.port,
    token: first.status.token,
    pid: process.pid,
  });

  const renewed = await e.run('local_api_configure', { regenerate_token: true });
  assert.notEqual(renewed.token, first.status.token);
  assert.equal((await first.call('/v1/health')).status, 401, 'the old token stops working');
  assert.equal((await first.call('/v1/health', { token: renewed.token })).status, 200);
  assert.equal(JSON.parse(fs.readFileSync(discovery, 'utf8')).token, renewed.token);

  const port2 = await freePort();
  const moved = await e.run('local_api_configure', { enabled: true, port: port2 });
  assert.equal(moved.url, `http://127.0.0.1:${port2}`);
  assert.equal(moved.token, renewed.token, 'a new port keeps the token');
  assert.ok(await refused(first.port), 'the old port is closed');
  assert.equal((await raw(port2, { headers: { Authorization: `Bearer ${moved.token}` } })).status, 200);
  assert.equal(JSON.parse(fs.readFileSync(discovery, 'utf8')).port, port2);

  const stopped = await e.run('local_api_configure', { enabled: false });
  assert.equal(stopped.running, false);
  assert.equal(stopped.token, null);
  assert.ok(await refused(port2));
  assert.equal(fs.existsSync(discovery), false);
});

test('a port that cannot be had leaves the running server alone; bad ports are refused', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  const { port, status } = await start(e);
  const blocker = http.createServer();
  await new Promise((r) => blocker.listen(0, '127.0.0.1', r));
  t.after(() => blocker.close());
  await assert.rejects(e.run('local_api_configure', { enabled: true, port: blocker.address().port }), /already in use/);
  const after = await e.run('local_api_status');
  assert.equal(after.url, status.url);
  assert.equal(after.configured_port, port);
  for (const bad of [70000, -1, 1.5, 'abc', true]) {
    await assert.rejects(e.run('local_api_configure', { enabled: true, port: bad }), /port must be/, String(bad));
  }
  await assert.rejects(e.run('local_api_configure', { port }), /enabled must be true or false/);
  assert.equal((await e.run('local_api_status')).running, true);
});

test('the server comes back with the engine, on the same port with the same token', async () => {
  const first = engineInProcess();
  const { port, status } = await start(first);
  await first.close();
  await new Promise((r) => setTimeout(r, 50));
  assert.ok(await refused(port));
  const second = engineInProcess({ appDir: first.appDir });
  try {
    await second.run('local_api_status');
    let now;
    for (let i = 0; i < 100 && !(now = await second.run('local_api_status')).running; i++) await new Promise((r) => setTimeout(r, 20));
    assert.equal(now.running, true);
    assert.equal(now.url, status.url);
    assert.equal(now.token, status.token);
    assert.equal((await raw(port, { headers: { Authorization: `Bearer ${status.token}` } })).status, 200);
  } finally {
    await second.close();
  }
});

test('the engine process removes its discovery file when its input closes', async () => {
  const engine = new Engine();
  const port = await freePort();
  const status = await engine.command('local_api_configure', { enabled: true, port }, false);
  const file = path.join(engine.appDir, 'agent-api.json');
  assert.equal(JSON.parse(fs.readFileSync(file, 'utf8')).pid, engine.child.pid);
  const health = await raw(port, { headers: { Authorization: `Bearer ${status.token}` } });
  assert.equal(health.status, 200);
  await engine.close();
  assert.equal(fs.existsSync(file), false);
});

/** An archive fixture with known figures around `now`. */
function seed(archive, now) {
  const at = (ms) => new Date(now - ms).toISOString();
  archive.record('@alpha_news', {
    channel: { name: 'Alpha News', subs: 1000 },
    posts: [
      { id: 10, published_at: at(DAY / 2), text: 'ten', views: 100, forwards: 1, reactions: 10 },
      { id: 11, published_at: at(1.5 * DAY), text: 'eleven', views: 300, forwards: 3, reactions: 20 },
      { id: 9, published_at: at(29 * DAY), text: 'inside the month', views: 200, forwards: 0, reactions: 0 },
      { id: 8, published_at: at(31 * DAY), text: 'the month before', views: 100, forwards: 2, reactions: 4 },
      { id: 3, published_at: at(90 * DAY), text: 'old', views: 50, forwards: 0, reactions: 0 },
    ],
  });
  archive.record('@beta_blog', { channel: { name: 'Beta', subs: 10 }, posts: [] });
}

test('read endpoints answer from the archive and the stored channel list', async (t) => {
  const e = engineInProcess({ env: { KORVANE_VERSION: '9.9.9' } });
  t.after(() => e.close());
  const now = Date.now();
  seed(e.archive, now);
  await e.store.set('channels', [
    { handle: '@alpha_news', name: 'Alpha', subs: 900, delta: '+0', unread: 0, tags: ['work'] },
    { handle: '@gamma_only', name: 'Gamma', subs: 5, delta: '+0', unread: 0 },
  ]);
  const { call } = await start(e);

  assert.deepEqual((await call('/v1/health')).body, { ok: true, version: '9.9.9', search: true });

  const channels = (await call('/v1/channels')).body.channels;
  assert.deepEqual(channels, [
    { handle: '@alpha_news', name: 'Alpha', subs: 1000, tags: ['work'], posts: 5, last_seen_at: channels[0].last_seen_at },
    { handle: '@gamma_only', name: 'Gamma', subs: 5, tags: [], posts: 0, last_seen_at: null },
  ]);
  assert.ok(Date.parse(channels[0].last_seen_at) >= now - 1000);

  const posts = async (q) => call(`/v1/channels/${q}`);
  assert.deepEqual((await posts('alpha_news/posts?limit=2')).body.posts.map((p) => p.raw_id), [11, 10]);
  assert.deepEqual((await posts('%40Alpha_News/posts?before_id=10')).body.posts.map((p) => p.raw_id), [9, 8, 3]);
  const since = encodeURIComponent(new Date(now - 30 * DAY).toISOString());
  assert.deepEqual((await posts(`alpha_news/posts?since=${since}`)).body.posts.map((p) => p.raw_id), [11, 10, 9]);
  const one = (await posts('alpha_news/posts?limit=1')).body;
  assert.equal(one.handle, '@alpha_news');
  assert.deepEqual(Object.keys(one.posts[0]).sort(), ['edited_at', 'first_seen_at', 'forwards', 'grouped_id', 'has_media', 'media_kind', 'media_path', 'published_at', 'raw_id', 'reactions', 'reactions_breakdown', 'replies', 'text', 'updated_at', 'views']);
  assert.deepEqual((await posts('gamma_only/posts')).body, { handle: '@gamma_only', posts: [] }, 'a tracked channel without posts is empty, not missing');

  const errors = [
    ['/v1/channels/unknown_chan/posts', 404],
    ['/v1/channels/a!/posts', 400],
    ['/v1/channels/alpha_news/posts?limit=0', 400],
    ['/v1/channels/alpha_news/posts?limit=5000', 400],
    ['/v1/channels/alpha_news/posts?limit=ten', 400],
    ['/v1/channels/alpha_news/posts?since=yesterday', 400],
    ['/v1/channels/alpha_news/summary?range=1y', 400],
    ['/v1/channels/alpha_news/nothing', 404],
    ['/v2/health', 404],
  ];
  for (const [p, status] of errors) {
    const res = await call(p);
    assert.equal(res.status, status, p);
    assert.equal(typeof res.body.error, 'string', p);
  }
  const wrongMethod = await call('/v1/channels', { method: 'POST', body: {} });
  assert.equal(wrongMethod.status, 405);
});

test('summary: the dashboard figures over a range against the previous one', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  seed(e.archive, Date.now());
  await e.store.set('channels', [{ handle: '@alpha_news', name: 'Alpha', subs: 1 }]);
  const { call } = await start(e);
  const s = (await call('/v1/channels/alpha_news/summary?range=30d')).body;
  assert.equal(s.subscribers, 1000);
  // Current window: posts 11, 10 and 9; previous: post 8.
  assert.deepEqual(s.current, { posts: 3, views: 600, forwards: 4, reactions: 30, avg_views: 200, engagement_rate: 20, share_rate: 0.67, reactions_per_post: 10 });
  assert.deepEqual(s.previous, { posts: 1, views: 100, forwards: 2, reactions: 4, avg_views: 100, engagement_rate: 10, share_rate: 2, reactions_per_post: 4 });
  assert.deepEqual(s.change, { avg_views: 100, engagement_rate: 100, share_rate: -66.5, reactions_per_post: 150, posts: 2 });

  const all = (await call('/v1/channels/alpha_news/summary?range=all')).body;
  assert.equal(all.current.posts, 5);
  assert.equal(all.previous, null);
  assert.deepEqual(all.change, { avg_views: null, engagement_rate: null, share_rate: null, reactions_per_post: null, posts: null });

  const day = (await call('/v1/channels/alpha_news/summary?range=24h')).body;
  assert.equal(day.current.posts, 1);
  assert.equal(day.previous.posts, 1);
  assert.equal(day.change.avg_views, -66.67);
});

test('summary windows: a post exactly at the range start counts, one a millisecond older does not', () => {
  const now = Date.parse('2026-12-01T12:00:00Z');
  const post = (id, ageMs, views) => ({ raw_id: id, published_at: new Date(now - ageMs).toISOString(), views, forwards: 0, reactions: 0 });
  const posts = [
    post(5, -DAY + 1, 1), // less than a day in the future: counts
    post(4, -DAY, 1000), // a day in the future: does not
    post(3, 7 * DAY, 10),
    post(2, 7 * DAY + 1, 20),
    post(1, 14 * DAY + 1, 40),
    { raw_id: 0, published_at: null, views: 99 },
  ];
  const s = summarize({ handle: '@x', range: '7d', posts, subs: 0, snapshots: [], now });
  assert.equal(s.current.views, 11);
  assert.equal(s.previous.views, 20);
  assert.equal(s.current.engagement_rate, 0, 'no subscriber count: 0');
  assert.equal(s.subscribers, 0);
  const snaps = [
    { at: new Date(now - 40 * DAY).toISOString(), subs: 100 },
    { at: new Date(now - 30 * DAY).toISOString(), subs: 150 },
    { at: new Date(now - DAY).toISOString(), subs: 180 },
  ];
  assert.equal(summarize({ handle: '@x', range: 'all', posts: [], subs: 200, snapshots: snaps, now }).subscribers_change_30d, 50);
  assert.equal(summarize({ handle: '@x', range: 'all', posts: [], subs: 200, snapshots: snaps.slice(2), now }).subscribers_change_30d, null);
});

test('tags are read and written through the stored channel list', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  const list = [
    { handle: '@alpha_news', name: 'Alpha', subs: 1, delta: '+0', unread: 2, subsHistory: [[1, 1]], custom: 'kept' },
    { handle: '@beta_blog', name: 'Beta', subs: 2, delta: '+0', unread: 0, tags: ['x'] },
  ];
  await e.store.set('channels', list);
  const { call } = await start(e);
  assert.deepEqual((await call('/v1/channels/alpha_news/tags')).body, { handle: '@alpha_news', tags: [] });

  const put = await call('/v1/channels/@alpha_news/tags', { method: 'PUT', body: { tags: [' Work ', 'work', '', 'AI'] } });
  assert.deepEqual(put, { status: 200, body: { handle: '@alpha_news', tags: ['work', 'ai'] } });
  assert.deepEqual(await e.store.get('channels'), [{ ...list[0], tags: ['work', 'ai'] }, list[1]]);
  assert.deepEqual(
    e.notices.filter((n) => n.type === 'channels_changed'),
    [{ type: 'channels_changed' }],
  );
  assert.deepEqual((await call('/v1/channels/alpha_news/tags')).body.tags, ['work', 'ai']);

  const bad = [
    ['alpha_news', 'not json', 400],
    ['alpha_news', { tags: 'work' }, 400],
    ['alpha_news', { tags: [1] }, 400],
    ['alpha_news', { tags: ['x'.repeat(65)] }, 400],
    ['alpha_news', { labels: [] }, 400],
    ['unknown_chan', { tags: ['a'] }, 404],
  ];
  for (const [h, body, status] of bad) {
    const res = await call(`/v1/channels/${h}/tags`, { method: 'PUT', body });
    assert.equal(res.status, status, JSON.stringify(body));
  }
  assert.equal(e.notices.filter((n) => n.type === 'channels_changed').length, 1, 'refused writes change nothing');
  assert.deepEqual((await e.store.get('channels'))[1], list[1]);
});

test('bodies over 1 MB are refused, announced or streamed', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  await e.store.set('channels', [{ handle: '@alpha_news', name: 'Alpha', subs: 1 }]);
  const { port, status } = await start(e);
  const big = JSON.stringify({ tags: ['a'], pad: 'x'.repeat(1024 * 1024) });
  const announced = await raw(port, {
    method: 'PUT',
    path: '/v1/channels/alpha_news/tags',
    headers: { Authorization: `Bearer ${status.token}`, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(big) },
    body: big,
  }).catch((err) => ({ status: err.code }));
  assert.ok(announced.status === 413 || announced.status === 'EPIPE' || announced.status === 'ECONNRESET', `got ${announced.status}`);
  const streamed = await raw(port, {
    method: 'PUT',
    path: '/v1/channels/alpha_news/tags',
    headers: { Authorization: `Bearer ${status.token}`, 'Content-Type': 'application/json', 'Transfer-Encoding': 'chunked' },
    body: big,
  }).catch((err) => ({ status: err.code }));
  assert.ok(streamed.status === 413 || streamed.status === 'EPIPE' || streamed.status === 'ECONNRESET', `got ${streamed.status}`);
  assert.equal((await e.store.get('channels'))[0].tags, undefined);
  const small = await raw(port, {
    method: 'PUT',
    path: '/v1/channels/alpha_news/tags',
    headers: { Authorization: `Bearer ${status.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ tags: ['fine'], pad: 'x'.repeat(1000 * 1000) }),
  });
  assert.equal(small.status, 200);
});

test('search is served once a search function is provided', async (t) => {
  const asked = [];
  const e = engineInProcess({
    extra: {
      search: async (args) => {
        asked.push(args);
        return { status: 'success', matches: [{ handle: '@alpha_news', raw_id: 10, score: 0.9 }] };
      },
    },
  });
  t.after(() => e.close());
  const { call } = await start(e);
  assert.equal((await call('/v1/health')).body.search, true);
  const res = await call('/v1/search?q=%20rocket%20launches%20&k=5');
  assert.deepEqual(res, { status: 200, body: { status: 'success', matches: [{ handle: '@alpha_news', raw_id: 10, score: 0.9 }] } });
  assert.deepEqual(asked, [{ query: 'rocket launches', k: 5, handles: [] }]);
  assert.equal((await call('/v1/search?q=')).status, 400);
  assert.equal((await call('/v1/search?q=x&k=0')).status, 400);

  // Without a search function the endpoint says so.
  const bare = new AgentApi({ appDir: e.appDir + '-bare', archive: null, store: null, log() {} });
  const st = await bare.configure({ enabled: true, port: await freePort() });
  t.after(() => bare.close());
  const res501 = await fetch(`${st.url}/v1/search?q=x`, { headers: { Authorization: `Bearer ${st.token}` } });
  assert.equal(res501.status, 501);
  assert.match((await res501.json()).error, /not available/);
});

test('search runs the content search over the tracked channels', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  e.archive.record('@alpha_news', { channel: { name: 'A', subs: 1 }, posts: [{ id: 1, published_at: new Date().toISOString(), text: 'rocket engines roar at dawn', views: 5 }, { id: 2, published_at: new Date().toISOString(), text: 'bread recipes for the weekend', views: 5 }] });
  e.archive.record('@removed_chan', { channel: { name: 'R', subs: 1 }, posts: [{ id: 1, published_at: new Date().toISOString(), text: 'rocket parts for sale', views: 5 }] });
  await e.store.set('channels', [{ handle: '@alpha_news', name: 'A', subs: 1 }]);
  const { call } = await start(e);
  const res = await call('/v1/search?q=rocket&k=5');
  assert.equal(res.status, 200);
  assert.equal(res.body.status, 'success');
  const keys = res.body.matches.map((m) => `${m.handle}|${m.raw_id ?? m.rawId}`);
  assert.ok(keys.includes('@alpha_news|1'), JSON.stringify(res.body.matches));
  assert.ok(keys.every((k) => k.startsWith('@alpha_news|')), 'only tracked channels');
});

test('refresh goes through the backend with the credentials the page last used', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  await e.store.set('channels', [
    { handle: '@indie_dev_notes', name: 'Indie', subs: 1 },
    { handle: '@lost_connection', name: 'Lost', subs: 1 },
  ]);
  const { call } = await start(e);
  const early = await call('/v1/channels/indie_dev_notes/refresh', { method: 'POST' });
  assert.equal(early.status, 409, 'no credentials seen yet');

  await e.signIn();
  const scan = await call('/v1/channels/indie_dev_notes/refresh', { method: 'POST' });
  await e.run('cancel_background_scan');
  assert.equal(scan.status, 200);
  assert.equal(scan.body.mode, 'scan', 'nothing archived yet: a scan');
  assert.ok(scan.body.new_posts > 0);
  assert.equal(typeof scan.body.subscribers_count, 'number');
  const archived = e.archive.posts('@indie_dev_notes');
  assert.ok(archived.length >= scan.body.new_posts, 'the scan landed in the archive');

  const again = await call('/v1/channels/indie_dev_notes/refresh', { method: 'POST' });
  assert.equal(again.status, 200);
  assert.equal(again.body.mode, 'refresh');

  const failing = await call('/v1/channels/lost_connection/refresh', { method: 'POST' });
  assert.equal(failing.status, 502);
  assert.match(failing.body.error, /^Cannot connect to Telegram/);
  assert.equal((await call('/v1/channels/never_added/refresh', { method: 'POST' })).status, 404, 'only tracked or archived channels');
});
