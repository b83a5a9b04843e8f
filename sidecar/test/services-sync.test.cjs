'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { engineInProcess } = require('../testkit/inprocess.cjs');
const { fakeSyncServer, listen } = require('../testkit/services.cjs');
const { waitFor } = require('../testkit/engine.cjs');

const FAST = { KORVANE_SYNC_RETRY_MS: '5', KORVANE_SYNC_POLL_MS: '30' };
const TOKEN = 'node-token-1';

function post(id, extra = {}) {
  return { id, published_at: new Date(Date.UTC(2026, 10, 1) + id * 60000).toISOString(), text: `post ${id}`, views: id * 10, forwards: 1, reactions: 2, has_media: id % 2 === 0, media_path: `sim/x/${id}.png`, ...extra };
}

/** An engine whose sync points at `server`, with two archived and tracked channels. */
async function setup(t, server, { env = {} } = {}) {
  const e = engineInProcess({ env: { ...FAST, ...env } });
  t.after(() => e.close());
  e.archive.record('@alpha_news', { channel: { name: 'Alpha', subs: 100 }, posts: [post(1), post(2), post(3)] });
  e.archive.record('@alpha_news', { channel: { name: 'Alpha', subs: 110 } });
  e.archive.record('@beta_blog', { channel: { name: 'Beta', subs: 5 }, posts: [post(7)] });
  e.archive.record('@untracked_one', { channel: { name: 'U', subs: 1 }, posts: [post(9)] });
  e.archive.record('@empty_chan', { channel: { name: 'E', subs: 1 } });
  await e.store.set('channels', ['@alpha_news', '@beta_blog', '@empty_chan', '@never_seen'].map((handle) => ({ handle, name: handle, subs: 0 })));
  if (server) {
    await e.run('sync_set_config', { serverUrl: server.url });
    await e.run('sync_set_config', { nodeToken: TOKEN });
  }
  return e;
}

test('configuration: defaults, checks, and a private file that survives restarts', async (t) => {
  const e = engineInProcess();
  t.after(() => e.close());
  assert.deepEqual(await e.run('sync_status'), { serverUrl: '', nodeToken: '', enabled: false, draining: false, lastSyncAt: null, lastError: null });
  const accepted = [
    [{ serverUrl: ' https://sync.example.com/ ' }, { serverUrl: 'https://sync.example.com' }],
    [{ serverUrl: 'http://127.0.0.1:3017' }, { serverUrl: 'http://127.0.0.1:3017' }],
    [{ serverUrl: 'http://localhost:3017/base' }, { serverUrl: 'http://localhost:3017/base' }],
    [{ serverUrl: 'http://[::1]:3017' }, { serverUrl: 'http://[::1]:3017' }],
    [{ serverUrl: '' }, { serverUrl: '' }],
    [{ nodeToken: '  abc-123  ' }, { nodeToken: 'abc-123' }],
    [{ enabled: true }, { enabled: true }],
  ];
  for (const [args, want] of accepted) {
    const got = await e.run('sync_set_config', args);
    for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, JSON.stringify(args));
  }
  const refused = [
    [{ serverUrl: 'http://sync.example.com' }, /https:\/\/ address, or http:\/\/ on this computer/],
    [{ serverUrl: 'http://10.0.0.5:3017' }, /https:\/\//],
    [{ serverUrl: 'ftp://127.0.0.1' }, /https:\/\//],
    [{ serverUrl: 'https://user:pw@sync.example.com' }, /user name or password/],
    [{ serverUrl: 'not a url' }, /not a valid address/],
    [{ nodeToken: 'two words' }, /one word/],
    [{ nodeToken: 'line\nbreak' }, /one word/],
    [{ enabled: 'yes' }, /true or false/],
    [{}, /nothing to change/],
  ];
  for (const [args, re] of refused) await assert.rejects(e.run('sync_set_config', args), re, JSON.stringify(args));
  const file = path.join(e.appDir, 'config.json');
  assert.equal(fs.statSync(file).mode & 0o777, 0o600);
  await e.close();
  const again = engineInProcess({ appDir: e.appDir });
  t.after(() => again.close());
  const status = await again.run('sync_status');
  assert.deepEqual([status.serverUrl, status.nodeToken, status.enabled], ['', 'abc-123', true]);
});

test('push all: tracked channels with archived posts, each post once until it changes', async (t) => {
  const server = await fakeSyncServer({ token: TOKEN });
  t.after(() => server.close());
  const e = await setup(t, server);

  const first = await e.run('sync_push_all');
  assert.deepEqual(first, {
    results: [
      { handle: 'alpha_news', ok: true, posts_sent: 3, error: null },
      { handle: 'beta_blog', ok: true, posts_sent: 1, error: null },
    ],
  });
  assert.ok(server.state.requests.every((r) => r.auth === `Bearer ${TOKEN}`));
  const alpha = server.state.pushes.find((p) => p.handle === '@alpha_news').body;
  assert.deepEqual(alpha.channel.subs_history.map((s) => s.subs), [100, 110]);
  assert.equal(alpha.channel.subs, 110);
  assert.deepEqual(alpha.posts.map((p) => p.raw_id), [3, 2, 1]);
  assert.equal(alpha.posts[0].views, 30);
  assert.ok(alpha.posts.every((p) => !('media_path' in p)), 'local paths stay local');
  assert.deepEqual([alpha.batch, alpha.batches], [1, 1]);
  const status = await e.run('sync_status');
  assert.ok(Date.parse(status.lastSyncAt) > Date.now() - 60000);

  const second = await e.run('sync_push_all');
  assert.deepEqual(second.results.map((r) => r.posts_sent), [0, 0]);
  assert.deepEqual(server.state.pushes.slice(-2).map((p) => p.body.posts.length), [0, 0], 'figures still go, posts do not');

  e.archive.record('@alpha_news', { posts: [post(2, { views: 999 }), post(4)] });
  const third = await e.run('sync_push_all');
  assert.deepEqual(third.results.map((r) => r.posts_sent), [2, 0]);
  assert.deepEqual(server.state.pushes.find((p, i) => i === server.state.pushes.length - 2).body.posts.map((p) => [p.raw_id, p.views]), [[4, 40], [2, 999]]);

  // Another server gets everything again.
  const other = await fakeSyncServer({ token: TOKEN });
  t.after(() => other.close());
  await e.run('sync_set_config', { serverUrl: other.url });
  assert.deepEqual((await e.run('sync_push_all')).results.map((r) => r.posts_sent), [4, 1]);
});

test('large pushes go in batches of 500; single and automatic pushes', async (t) => {
  const server = await fakeSyncServer({ token: TOKEN });
  t.after(() => server.close());
  const e = await setup(t, server);
  e.archive.record('@beta_blog', { posts: Array.from({ length: 1100 }, (_, i) => post(100 + i)) });
  assert.equal(await e.run('sync_push_channel', { handle: '@beta_blog' }), null);
  const pushes = server.state.pushes.filter((p) => p.handle === '@beta_blog').map((p) => p.body);
  assert.deepEqual(pushes.map((b) => [b.batch, b.batches, b.posts.length]), [[1, 3, 500], [2, 3, 500], [3, 3, 101]]);
  assert.equal(new Set(pushes.flatMap((b) => b.posts.map((p) => p.raw_id))).size, 1101);

  await assert.rejects(e.run('sync_push_channel', { handle: '@never_seen' }), /nothing archived for @never_seen/);
  await assert.rejects(e.run('sync_push_channel', { handle: '!!' }), /not a channel handle/);

  const before = server.state.requests.length;
  assert.equal(await e.run('sync_push_channel_auto', { handle: '@alpha_news' }), null);
  assert.equal(server.state.requests.length, before, 'sync is off: nothing sent');
  await e.run('sync_set_config', { enabled: true });
  await e.run('sync_push_channel_auto', { handle: '@alpha_news' });
  assert.equal(server.state.pushes.at(-1).handle, '@alpha_news');
});

test('server failures: 5xx and dropped connections are retried, other refusals are not', async (t) => {
  const server = await fakeSyncServer({ token: TOKEN });
  t.after(() => server.close());
  const e = await setup(t, server);
  const attempts = () => server.state.requests.length;
  const cases = [
    { fail: [503, 500], ok: true, requests: 3 },
    { fail: [0], ok: true, requests: 2 },
    { fail: [429], ok: true, requests: 2 },
    { fail: [503, 503, 503, 503], ok: false, requests: 4, error: /: the sync server answered HTTP 503: failing on purpose \(503\)$/ },
    { fail: [0, 0, 0, 0], ok: false, requests: 4, error: /: cannot reach the sync server: / },
    { fail: [400], ok: false, requests: 1, error: /: the sync server answered HTTP 400: failing on purpose \(400\)$/ },
  ];
  for (const c of cases) {
    for (const status of c.fail) server.failNext(1, status);
    const before = attempts();
    const push = e.run('sync_push_channel', { handle: '@beta_blog' });
    if (c.ok) assert.equal(await push, null, JSON.stringify(c.fail));
    else await assert.rejects(push, c.error, JSON.stringify(c.fail));
    assert.equal(attempts() - before, c.requests, JSON.stringify(c.fail));
    server.state.failures.length = 0;
  }
});

test('a refused node token: one request, every result says so, draining stops', async (t) => {
  const server = await fakeSyncServer({ token: 'the-right-one' });
  t.after(() => server.close());
  const e = await setup(t, server);
  const { results } = await e.run('sync_push_all');
  assert.deepEqual(
    results.map((r) => [r.handle, r.ok, r.error]),
    [
      ['alpha_news', false, 'the sync server refused the node token (HTTP 401)'],
      ['beta_blog', false, 'the sync server refused the node token (HTTP 401)'],
    ],
  );
  assert.equal(server.state.requests.length, 1, 'no retry and no request for the other channels');
  assert.equal((await e.run('sync_status')).lastError, 'the sync server refused the node token (HTTP 401)');

  assert.equal((await e.run('sync_start_drain')).draining, true);
  await waitFor(() => e.notices.some((n) => n.type === 'sync_drain_stopped'));
  const status = await e.run('sync_status');
  assert.equal(status.draining, false);
  assert.match(status.lastError, /401/);
  assert.ok(e.logs.some((l) => /draining stopped/.test(l)));
  assert.ok(!e.logs.some((l) => l.includes(TOKEN)), 'the token is never logged');
});

test('draining fetches requested channels through the backend, pushes them and reports them done', async (t) => {
  const server = await fakeSyncServer({ token: TOKEN });
  t.after(() => server.close());
  const e = await setup(t, server);
  const good = server.request('@indie_dev_notes');
  const bad = server.request('!!!');
  const unset = engineInProcess();
  t.after(() => unset.close());
  await assert.rejects(unset.run('sync_start_drain'), /node token first/);

  // Before the page has signed in nothing is taken from the queue.
  await e.run('sync_start_drain');
  await waitFor(() => server.state.requests.filter((r) => r.path.endsWith('/queue')).length >= 2);
  assert.equal(server.state.done.length, 0);
  assert.match((await e.run('sync_status')).lastError, /sign in/);

  await e.signIn();
  await waitFor(() => server.state.done.length === 2, 20000);
  await e.run('cancel_background_scan');
  const report = Object.fromEntries(server.state.done.map((d) => [d.id, d.report]));
  assert.equal(report[good].ok, true);
  assert.ok(report[good].posts_sent > 0);
  assert.deepEqual(report[bad], { ok: false, posts_sent: 0, error: 'not a channel handle: !!!' });
  const pushed = server.state.pushes.filter((p) => p.handle === '@indie_dev_notes');
  assert.ok(pushed.length >= 1);
  assert.equal(pushed[0].body.channel.name, 'Indie Dev Notes');
  assert.ok(e.archive.posts('@indie_dev_notes').length >= report[good].posts_sent);

  const stopped = await e.run('sync_stop_drain');
  assert.equal(stopped.draining, false);
  await new Promise((r) => setTimeout(r, 100));
  const polls = server.state.requests.length;
  await new Promise((r) => setTimeout(r, 150));
  assert.equal(server.state.requests.length, polls, 'no polls after stopping');
});

/** Answers 200 with `total` bytes of valid JSON, streamed in 1 MB pieces without a length. */
function hugeAnswer(total) {
  return (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    const piece = Buffer.alloc(1024 * 1024, 'x');
    let sent = 0;
    res.write('{"accepted":1,"pad":"');
    const more = () => {
      while (sent < total) {
        sent += piece.length;
        if (!res.write(piece)) return res.once('drain', more);
      }
      res.end('"}');
    };
    res.on('close', () => {
      sent = total;
    });
    more();
  };
}

test('answers too large, not JSON or redirected fail with a text, once, and are never taken whole', async (t) => {
  const server = await fakeSyncServer({ token: TOKEN });
  t.after(() => server.close());
  let targetHits = 0;
  const target = await listen((req, res) => {
    targetHits++;
    res.end('{"accepted":1}');
  });
  t.after(() => target.close());
  const e = await setup(t, server);
  const cases = [
    { label: '64 MB', answer: hugeAnswer(64 * 1024 * 1024), error: /: the sync server answered more than 8 MB$/ },
    {
      label: 'an HTML page',
      answer: (req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/html' });
        res.end('<html><body>Welcome</body></html>');
      },
      error: /: the sync server answered HTTP 200 with something that is not the JSON expected \(text\/html, 33 bytes\)$/,
    },
    {
      label: 'a redirect',
      answer: (req, res) => {
        res.writeHead(307, { Location: `${target.url}${req.url}` });
        res.end();
      },
      error: /: the sync server answered with a redirect, which is refused$/,
    },
  ];
  for (const c of cases) {
    server.answerNext(c.answer);
    const before = server.state.requests.length;
    global.gc?.();
    const base = process.memoryUsage().rss;
    let peak = base;
    const sampler = setInterval(() => {
      peak = Math.max(peak, process.memoryUsage().rss);
    }, 2);
    await assert.rejects(e.run('sync_push_channel', { handle: '@beta_blog' }), c.error, c.label);
    clearInterval(sampler);
    peak = Math.max(peak, process.memoryUsage().rss);
    assert.equal(server.state.requests.length - before, 1, `${c.label}: not retried`);
    assert.ok(peak - base < 100 * 1024 * 1024, `${c.label}: memory grew by ${Math.round((peak - base) / 1048576)} MB`);
  }
  assert.equal(targetHits, 0, 'nothing followed the redirect');
  assert.equal(server.state.pushes.length, 0);
  // The server answering properly again: the push goes through.
  assert.equal(await e.run('sync_push_channel', { handle: '@beta_blog' }), null);
  assert.equal(server.state.pushes.length, 1);
});
