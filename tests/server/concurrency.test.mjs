// Two server processes on one database and 20 node clients at once: pushes of
// the same posts merge by raw_id and updated_at with no lost update, and the
// fetch queue hands each request to one node while its lease lives.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { call, eventually, startSyncWorld, syncServerMissing } from './lib/sync-server.mjs';

const NODES = 20;
const LEASE_SECONDS = 4;
const BASE = Date.UTC(2026, 11, 1);
const iso = (ms) => new Date(ms).toISOString();

describe('two server processes and twenty nodes on one database', { skip: syncServerMissing(), timeout: 180_000 }, () => {
  let world;
  let nodes;
  let reader;
  before(async () => {
    world = await startSyncWorld({ processes: 2, env: { KORVANE_SERVER_LEASE_SECONDS: String(LEASE_SECONDS) } });

    nodes = await Promise.all(Array.from({ length: NODES }, (_, i) => world.nodeToken(`node-${i}`)));
    reader = await world.readerToken('cloud');
  });
  after(() => world?.close());
  const serverOf = (i) => world.urls[i % world.urls.length];

  it('every pushed post is present once with its newest figures', async () => {
    const channels = ['shared_one', 'shared_two', 'shared_three'];
    const POSTS = 300;
    // Each node's copy of a post has its own updated_at (distinct per raw_id,
    // as 131 and 2003 are coprime) and figures that say which node sent it.
    const copy = (node, id) => ({
      raw_id: id,
      published_at: iso(BASE + id * 60000),
      text: `post ${id} as node ${node} saw it`,
      views: node * 1000 + id,
      reactions_breakdown: [{ emoji: '👍', count: node }],
      has_media: false,
      first_seen_at: iso(BASE + id * 60000 + node * 1000),
      updated_at: iso(BASE + 86400000 + ((node * 131 + id * 17) % 2003) * 1000),
    });
    const pushes = [];
    for (let node = 0; node < NODES; node++) {
      pushes.push(
        (async () => {
          const statuses = [];
          for (const name of channels) {
            // Every post, in an order of the node's own: rotated, and reversed for odd nodes.
            const ids = Array.from({ length: POSTS }, (_, k) => ((k + node * 37) % POSTS) + 1);
            if (node % 2) ids.reverse();
            for (let b = 0; b < POSTS; b += 100) {
              const body = {
                channel: {
                  handle: `@${name}`,
                  name: `Shared ${name}`,
                  subs: 1000 + node,
                  last_seen_at: iso(BASE + node * 1000),
                  subs_history: [{ at: iso(BASE), subs: 1000 }, { at: iso(BASE + (node + 1) * 60000), subs: 1000 + node }],
                },
                posts: ids.slice(b, b + 100).map((id) => copy(node, id)),
                batch: b / 100 + 1,
                batches: 3,
              };
              statuses.push((await call(`${serverOf(node + b / 100)}/api/v1/sync/channels/${name}`, 'POST', nodes[node], body)).status);
            }
          }
          return statuses;
        })(),
      );
    }
    const statuses = (await Promise.all(pushes)).flat();
    assert.deepEqual([...new Set(statuses)], [200]);

    for (const name of channels) {
      const { body: channel } = await world.read(`/api/v1/channels/${name}`, reader, world.urls[1]);
      assert.deepEqual([channel.posts, channel.subs, channel.last_seen_at], [POSTS, 1000 + NODES - 1, iso(BASE + (NODES - 1) * 1000)]);
      const { body: page } = await world.read(`/api/v1/channels/${name}/posts?limit=500`, reader);
      assert.equal(page.posts.length, POSTS);
      for (const p of page.posts) {
        let newest = null;
        for (let node = 0; node < NODES; node++) if (!newest || copy(node, p.raw_id).updated_at > newest.updated_at) newest = copy(node, p.raw_id);
        const { raw_id, views, text, reactions_breakdown, first_seen_at, updated_at } = p;
        assert.deepEqual({ raw_id, views, text, reactions_breakdown, first_seen_at, updated_at }, { raw_id: newest.raw_id, views: newest.views, text: newest.text, reactions_breakdown: newest.reactions_breakdown, first_seen_at: newest.first_seen_at, updated_at: newest.updated_at }, `post ${p.raw_id}`);
      }
      const { body: history } = await world.read(`/api/v1/channels/${name}/subs`, reader);
      assert.equal(history.history.length, NODES + 1);
    }
  });

  it('keeps the newer copy of a post sent twice in one batch, and an older push changes nothing', async () => {
    const url = `${world.url}/api/v1/sync/channels/twice_sent`;
    const copy = (views, minute) => ({ raw_id: 7, published_at: iso(BASE), views, updated_at: iso(BASE + minute * 60000) });
    const channel = { handle: '@twice_sent', name: 'Twice' };
    assert.equal((await call(url, 'POST', nodes[0], { channel, posts: [copy(5, 5), copy(9, 9), copy(7, 7)] })).status, 200);
    assert.equal((await call(url, 'POST', nodes[1], { channel, posts: [copy(1, 1)] })).status, 200);
    const { body } = await world.read('/api/v1/channels/twice_sent/posts', reader);
    assert.deepEqual(body.posts.map((p) => [p.raw_id, p.views, p.updated_at]), [[7, 9, iso(BASE + 9 * 60000)]]);
  });

  it('200 queued requests are each done exactly once', async () => {
    const handles = Array.from({ length: 200 }, (_, i) => `queued_${String(i).padStart(4, '0')}`);
    const asked = await call(`${world.url}/api/v1/queue`, 'POST', reader, { handles });
    assert.equal(asked.status, 200);
    const wanted = new Set(asked.body.requests.map((r) => r.id));
    assert.equal(wanted.size, 200);

    const offered = new Map();
    const reports = [];
    await Promise.all(
      nodes.map(async (token, node) => {
        for (;;) {
          const { status, body } = await call(`${serverOf(node)}/api/v1/sync/queue`, 'GET', token);
          assert.equal(status, 200);
          if (!body.requests.length) return;
          for (const r of body.requests) {
            offered.set(r.id, [...(offered.get(r.id) || []), node]);
            const done = await call(`${serverOf(node + 1)}/api/v1/sync/queue/${r.id}/done`, 'POST', token, { ok: true, posts_sent: node, error: null });
            reports.push(done.status);
          }
        }
      }),
    );
    assert.deepEqual([...offered.keys()].sort(), [...wanted].sort());
    assert.deepEqual([...offered.values()].filter((n) => n.length !== 1), [], 'no request went to two nodes');
    assert.deepEqual([...new Set(reports)], [200]);
    for (const id of [0, 99, 199].map((k) => asked.body.requests[k].id)) {
      const { body } = await world.read(`/api/v1/queue/${id}`, reader);
      assert.deepEqual([body.state, body.ok, body.posts_sent], ['done', true, offered.get(id)[0]]);
    }
  });

  it('a node killed while it holds a request: another does it once the lease runs out', async () => {
    const { body } = await call(`${world.url}/api/v1/queue`, 'POST', reader, { handles: ['orphaned_channel'] });
    const id = body.requests[0].id;
    // The doomed node takes the request and is killed before it reports.
    const script = `fetch(process.argv[1], { headers: { Authorization: 'Bearer ' + process.argv[2] } })
      .then((r) => r.json()).then((b) => { console.log(JSON.stringify(b)); setInterval(() => {}, 1000); });`;
    const doomed = spawn(process.execPath, ['-e', script, `${world.urls[0]}/api/v1/sync/queue`, nodes[0]], { stdio: ['ignore', 'pipe', 'inherit'] });
    const taken = await new Promise((resolve) => doomed.stdout.once('data', (c) => resolve(JSON.parse(c))));
    assert.deepEqual(taken.requests, [{ id, handle: '@orphaned_channel' }]);
    doomed.kill('SIGKILL');
    const takenAt = Date.now();

    // While the lease lives the request goes to nobody else.
    const early = await call(`${world.urls[1]}/api/v1/sync/queue`, 'GET', nodes[1]);
    assert.deepEqual(early.body.requests, []);
    assert.equal((await world.read(`/api/v1/queue/${id}`, reader)).body.state, 'leased');

    let rescued;
    await eventually(
      async () => {
        rescued = await call(`${world.urls[1]}/api/v1/sync/queue`, 'GET', nodes[1]);
        return rescued.body.requests.length > 0;
      },
      (LEASE_SECONDS + 10) * 1000,
      'the request to be offered again',
    );
    assert.ok(Date.now() - takenAt >= (LEASE_SECONDS - 1) * 1000, 'not before the lease ran out');
    assert.deepEqual(rescued.body.requests, [{ id, handle: '@orphaned_channel' }]);
    const report = (node, ok) => call(`${world.urls[node % 2]}/api/v1/sync/queue/${id}/done`, 'POST', nodes[node], { ok, posts_sent: ok ? 3 : 0, error: ok ? null : 'late' });
    // A late report of the first node is refused while the second holds the lease...
    const late = await report(0, false);
    assert.deepEqual([late.status, late.body.error], [409, 'this fetch request is not leased to this node (its lease ran out and it was offered again)']);
    assert.equal((await report(1, true)).status, 200);
    // ...and changes nothing once the request is done.
    assert.equal((await report(0, false)).status, 200);
    const { body: state } = await world.read(`/api/v1/queue/${id}`, reader);
    assert.deepEqual([state.state, state.ok, state.posts_sent], ['done', true, 3]);
  });
});
