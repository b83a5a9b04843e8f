'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { engineInProcess, freePort } = require('../testkit/inprocess.cjs');
const { Engine, tempDir, waitFor } = require('../testkit/engine.cjs');
const { listen, send } = require('../testkit/services.cjs');
const { summarize } = require('../dist/lib/services/summary.cjs');
const { AgentApi } = require('../dist/lib/services/agent-api.cjs');
const { REFRESH_LIMIT } = require('../dist/lib/services/refresh.cjs');
const { instanceProof, proofMatches } = require('../dist/lib/services/discovery.cjs');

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
  const record = JSON.parse(fs.readFileSync(discovery, 'utf8'));
  assert.deepEqual(record, {
    url: first.status.url,
    address: '127.0.0.1',
    port: first.port,
    token: first.status.token,
    pid: process.pid,
    instance: record.instance,
  });
  assert.match(record.instance, /^[A-Za-z0-9_-]{43}$/);
  assert.equal((await first.call('/v1/health')).body.instance, record.instance, 'health names the instance of the file');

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

  const health = (await call('/v1/health')).body;
  assert.deepEqual(health, { ok: true, version: '9.9.9', search: true, instance: health.instance });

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
    // Names every object inherits are no ranges.
    ['/v1/channels/alpha_news/summary?range=toString', 400],
    ['/v1/channels/alpha_news/summary?range=constructor', 400],
    ['/v1/channels/alpha_news/summary?range=__proto__', 400],
    ['/v1/channels/alpha_news/summary?range=hasOwnProperty', 400],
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

test('the discovery file names its engine start, which proves itself without the token', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  const { port, status } = await start(e);
  const { instance } = JSON.parse(fs.readFileSync(path.join(e.appDir, 'agent-api.json'), 'utf8'));
  const challenge = 'c'.repeat(32);
  const hello = await raw(port, { path: `/v1/hello?challenge=${challenge}` });
  assert.equal(hello.status, 200);
  assert.deepEqual(hello.body, { instance, proof: instanceProof(status.token, instance, challenge) });
  assert.ok(proofMatches(status.token, instance, challenge, hello.body.proof));
  assert.ok(!proofMatches(status.token, instance, 'd'.repeat(32), hello.body.proof), 'a proof answers its own challenge only');
  const refusals = [
    { label: 'no challenge', path: '/v1/hello', status: 400 },
    { label: 'short challenge', path: '/v1/hello?challenge=abc', status: 400 },
    { label: 'browser', path: `/v1/hello?challenge=${challenge}`, headers: { Origin: 'https://evil.example' }, status: 403 },
    { label: 'wrong token', path: `/v1/hello?challenge=${challenge}`, headers: { Authorization: 'Bearer nope' }, status: 401 },
    { label: 'other routes still need the token', path: '/v1/health', status: 401 },
  ];
  for (const r of refusals) assert.equal((await raw(port, { path: r.path, headers: r.headers })).status, r.status, r.label);
});

test('a stale discovery file found at start is removed, or replaced when the API comes back on', async () => {
  // A pid that is certainly free: a child that has exited.
  const dead = spawnSync(process.execPath, ['-e', '0']).pid;
  const stale = (appDir) => {
    fs.writeFileSync(path.join(appDir, 'agent-api.json'), JSON.stringify({ url: 'http://127.0.0.1:1', address: '127.0.0.1', port: 1, token: 'x'.repeat(43), pid: dead, instance: 'old-start-0123456789' }));
  };
  const off = engineInProcess();
  await off.close();
  stale(off.appDir);
  const again = engineInProcess({ appDir: off.appDir });
  await again.close();
  assert.equal(fs.existsSync(path.join(off.appDir, 'agent-api.json')), false, 'off: removed');

  const on = engineInProcess();
  const { port } = await start(on);
  await on.close();
  stale(on.appDir);
  const back = engineInProcess({ appDir: on.appDir });
  try {
    const file = path.join(on.appDir, 'agent-api.json');
    await waitFor(() => fs.existsSync(file) && JSON.parse(fs.readFileSync(file, 'utf8')).port === port);
    assert.equal(JSON.parse(fs.readFileSync(file, 'utf8')).pid, process.pid, 'on: replaced by the new start');
  } finally {
    await back.close();
  }
});

/** An agent API over a backend whose refreshes wait until released; counts them by channel. */
async function heldRefreshes(t, handles) {
  const started = [];
  const release = [];
  const backend = {
    execute(command, args) {
      started.push(`${command} ${args.username}`);
      return new Promise((resolve) => release.push(() => resolve({ posts: [{ id: 1 }], subscribers_count: 7, channel_title: args.username })));
    },
  };
  // Every refresh request reads the channel list once before it refreshes.
  const asked = { count: 0 };
  const store = {
    get: async () => {
      asked.count++;
      return handles.map((handle) => ({ handle }));
    },
    set: async () => {},
  };
  const api = new AgentApi({ appDir: tempDir('held'), store, archive: null, backend, credentials: () => ({ api_id: '1', api_hash: 'x' }), log() {} });
  const st = await api.configure({ enabled: true, port: await freePort() });
  t.after(() => api.close());
  const refresh = (h) => fetch(`${st.url}/v1/channels/${h}/refresh`, { method: 'POST', headers: { Authorization: `Bearer ${st.token}` } }).then(async (r) => ({ status: r.status, retryAfter: r.headers.get('retry-after'), body: await r.json() }));
  const releaseAll = () => release.splice(0).forEach((f) => f());
  return { started, refresh, releaseAll, asked };
}

test('200 parallel refreshes of one channel start one backend refresh and share its answer', async (t) => {
  const { started, refresh, releaseAll, asked } = await heldRefreshes(t, ['@alpha_news']);
  const answers = Array.from({ length: 200 }, () => refresh('alpha_news'));
  await waitFor(() => asked.count === 200, 30000);
  await new Promise((r) => setTimeout(r, 50));
  releaseAll();
  const done = await Promise.all(answers);
  assert.deepEqual(started, ['scan_channel alpha_news']);
  assert.ok(done.every((d) => d.status === 200 && d.body.new_posts === 1 && d.body.subscribers_count === 7));
  // Once it has ended, the next refresh is a new one.
  const next = refresh('alpha_news');
  await waitFor(() => started.length === 2);
  releaseAll();
  assert.equal((await next).status, 200);
});

test('refreshes of different channels run a few at a time; past the limit 429 with Retry-After', async (t) => {
  const handles = ['@ch_one', '@ch_two', '@ch_three', '@ch_four', '@ch_five'];
  const { started, refresh, releaseAll, asked } = await heldRefreshes(t, handles);
  const running = handles.slice(0, REFRESH_LIMIT).map((h) => refresh(h.slice(1)));
  await waitFor(() => started.length === REFRESH_LIMIT);
  const over = await refresh('ch_five');
  assert.equal(over.status, 429);
  assert.equal(over.retryAfter, '10');
  assert.match(over.body.error, /refreshes are running already/);
  const joined = refresh('ch_one');
  await waitFor(() => asked.count === REFRESH_LIMIT + 2);
  await new Promise((r) => setTimeout(r, 50));
  releaseAll();
  assert.ok((await Promise.all([...running, joined])).every((d) => d.status === 200), 'joining one that runs is never refused');
  assert.equal(started.length, REFRESH_LIMIT);
  const after = refresh('ch_five');
  await waitFor(() => started.length === REFRESH_LIMIT + 1);
  releaseAll();
  assert.equal((await after).status, 200);
});

test('search: a failing provider answers 502, a silent one 504 within the limit', async (t) => {
  const cases = [
    { label: 'failing', search: async () => Promise.reject(new Error('AI provider failed: HTTP 500 on /embeddings')), status: 502, error: /^content search failed: AI provider failed: HTTP 500 on \/embeddings$/ },
    { label: 'silent', search: () => new Promise(() => {}), status: 504, error: /did not finish within 0 s/ },
  ];
  for (const c of cases) {
    const store = { get: async () => [], set: async () => {} };
    const api = new AgentApi({ appDir: tempDir('search'), store, archive: null, search: c.search, searchTimeoutMs: 300, log() {} });
    const st = await api.configure({ enabled: true, port: await freePort() });
    t.after(() => api.close());
    const began = Date.now();
    const res = await fetch(`${st.url}/v1/search?q=rockets`, { headers: { Authorization: `Bearer ${st.token}` } });
    assert.equal(res.status, c.status, c.label);
    assert.match((await res.json()).error, c.error, c.label);
    assert.ok(Date.now() - began < 5000, c.label);
  }
});

test('a provider that redirects gets no post text resent elsewhere: the search fails', async (t) => {
  const target = await listen((req, res) => send(res, 200, { data: [] }));
  t.after(() => target.close());
  let hits = 0;
  target.server.on('request', () => hits++);
  const redirector = await listen((req, res) => {
    res.writeHead(307, { Location: `${target.url}${req.url}` });
    res.end();
  });
  t.after(() => redirector.close());
  const e = engineInProcess({ env: { KORVANE_AI_BASE_URL: `${redirector.url}/api/v1` } });
  t.after(() => e.close());
  fs.writeFileSync(path.join(e.appDir, 'config.json'), JSON.stringify({ ai: { apiKey: 'sk-or-v1-redirected-key-0000000000', verified: true } }));
  e.archive.record('@alpha_news', { channel: { name: 'A', subs: 1 }, posts: [{ id: 1, published_at: new Date().toISOString(), text: 'private words about rockets', views: 5 }] });
  await e.store.set('channels', [{ handle: '@alpha_news', name: 'A', subs: 1 }]);
  const { call } = await start(e);
  const res = await call('/v1/search?q=rockets');
  assert.equal(res.status, 502);
  assert.match(res.body.error, /redirect, which is refused/);
  assert.equal(hits, 0, 'nothing reached the redirect target');
});
