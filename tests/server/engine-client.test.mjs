// The engine's own sync client (sidecar services/sync) against the real
// server on a real PostgreSQL: pushes, repeated pushes, changed posts,
// batches, and the fetch queue drained on the simulated Telegram; what it
// pushed is read back through the reading routes.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { call, eventually, repoRoot, startSyncWorld, syncServerMissing } from './lib/sync-server.mjs';

const require = createRequire(import.meta.url);
const { engineInProcess } = require(`${repoRoot}/sidecar/testkit/inprocess.cjs`);

const FAST = { KORVANE_SYNC_RETRY_MS: '5', KORVANE_SYNC_POLL_MS: '50' };

function post(id, extra = {}) {
  return { id, published_at: new Date(Date.UTC(2026, 10, 1) + id * 60000).toISOString(), text: `post ${id}`, views: id * 10, forwards: 1, reactions: 2, has_media: id % 2 === 0, media_path: `sim/x/${id}.png`, ...extra };
}

/** Every post of a channel, page by page through the reading route. */
async function allPosts(world, reader, name, pageSize) {
  const pages = [];
  let cursor = null;
  do {
    const q = `?limit=${pageSize}${cursor ? `&cursor=${cursor}` : ''}`;
    const { status, body } = await world.read(`/api/v1/channels/${name}/posts${q}`, reader);
    assert.equal(status, 200, JSON.stringify(body));
    pages.push(body.posts);
    cursor = body.next;
  } while (cursor);
  return pages;
}

describe('the engine sync client against the sync server', { skip: syncServerMissing(), timeout: 120_000 }, () => {
  let world;
  let node;
  let reader;
  before(async () => {
    world = await startSyncWorld();
    node = await world.nodeToken('desk');
    reader = await world.readerToken('cloud');
  });
  after(() => world?.close());

  /** An engine pointed at the server with two archived, tracked channels. */
  async function engine(t) {
    const e = engineInProcess({ env: FAST });
    t.after(() => e.close());
    e.archive.record('@alpha_news', { channel: { name: 'Alpha', subs: 100 }, posts: [post(1), post(2), post(3)] });
    e.archive.record('@alpha_news', { channel: { name: 'Alpha', subs: 110 } });
    e.archive.record('@beta_blog', { channel: { name: 'Beta', subs: 5 }, posts: Array.from({ length: 1100 }, (_, i) => post(100 + i)) });
    await e.store.set('channels', ['@alpha_news', '@beta_blog'].map((handle) => ({ handle, name: handle, subs: 0 })));
    await e.run('sync_set_config', { serverUrl: world.url });
    await e.run('sync_set_config', { nodeToken: node });
    return e;
  }

  it('pushes everything once, then only what changed, in batches of 500', async (t) => {
    const e = await engine(t);
    assert.deepEqual((await e.run('sync_push_all')).results, [
      { handle: 'alpha_news', ok: true, posts_sent: 3, error: null },
      { handle: 'beta_blog', ok: true, posts_sent: 1100, error: null },
    ]);
    const { body: list } = await world.read('/api/v1/channels', reader);
    assert.deepEqual(
      list.channels.map((c) => [c.handle, c.title, c.subs, c.posts]),
      [
        ['@alpha_news', 'Alpha', 110, 3],
        ['@beta_blog', 'Beta', 5, 1100],
      ],
    );
    const { body: history } = await world.read('/api/v1/channels/alpha_news/subs', reader);
    assert.deepEqual(history.history.map((h) => h.subs), [100, 110]);
    const [alpha] = await allPosts(world, reader, 'alpha_news', 10);
    assert.deepEqual(alpha.map((p) => [p.raw_id, p.views, p.text]), [[3, 30, 'post 3'], [2, 20, 'post 2'], [1, 10, 'post 1']]);
    assert.equal(alpha[0].published_at, post(3).published_at);
    assert.ok(alpha.every((p) => !('media_path' in p)));

    // The three batches of beta all landed: pages of 500, newest first, each post once.
    const beta = await allPosts(world, reader, 'beta_blog', 500);
    assert.deepEqual(beta.map((p) => p.length), [500, 500, 100]);
    const ids = beta.flat().map((p) => p.raw_id);
    assert.equal(new Set(ids).size, 1100);
    assert.deepEqual(ids, [...ids].sort((a, b) => b - a));

    // Nothing new: figures only.
    assert.deepEqual((await e.run('sync_push_all')).results.map((r) => r.posts_sent), [0, 0]);

    // A changed post and a new one.
    e.archive.record('@alpha_news', { channel: { name: 'Alpha renamed', subs: 120 }, posts: [post(2, { views: 999 }), post(4)] });
    assert.deepEqual((await e.run('sync_push_all')).results.map((r) => r.posts_sent), [2, 0]);
    const [again] = await allPosts(world, reader, 'alpha_news', 10);
    assert.deepEqual(again.map((p) => [p.raw_id, p.views]), [[4, 40], [3, 30], [2, 999], [1, 10]]);
    const { body: channel } = await world.read('/api/v1/channels/alpha_news', reader);
    assert.deepEqual([channel.title, channel.subs, channel.posts], ['Alpha renamed', 120, 4]);

    // A time range: published from post 2 up to (not including) post 4.
    const range = `since=${encodeURIComponent(post(2).published_at)}&until=${encodeURIComponent(post(4).published_at)}`;
    const { body: ranged } = await world.read(`/api/v1/channels/alpha_news/posts?${range}`, reader);
    assert.deepEqual(ranged.posts.map((p) => p.raw_id), [3, 2]);
    assert.equal(ranged.next, null);
  });

  it('a revoked node token stops the client with the 401 text', async (t) => {
    const e = await engine(t);
    const token = await world.nodeToken('short-lived');
    await e.run('sync_set_config', { nodeToken: token });
    assert.equal((await e.run('sync_push_all')).results[0].ok, true);
    await world.cli('node', 'revoke', 'short-lived');
    const { results } = await e.run('sync_push_all');
    assert.deepEqual(results.map((r) => r.error), Array(2).fill('the sync server refused the node token (HTTP 401)'));
  });

  it('drains the fetch queue on the simulated Telegram and reports each request', async (t) => {
    const e = await engine(t);
    const asked = await call(`${world.url}/api/v1/queue`, 'POST', reader, { handles: ['@indie_dev_notes', 'no_such_channel_here'] });
    assert.equal(asked.status, 200, JSON.stringify(asked.body));
    const [good, missing] = asked.body.requests;
    assert.deepEqual([good.state, missing.state], ['queued', 'queued']);

    await e.run('sync_start_drain');
    await e.signIn();
    const state = async (id) => (await world.read(`/api/v1/queue/${id}`, reader)).body;
    await eventually(async () => (await state(good.id)).state === 'done' && (await state(missing.id)).state === 'done', 60000, 'both requests done');
    await e.run('sync_stop_drain');
    await e.run('cancel_background_scan');

    const done = await state(good.id);
    assert.equal(done.ok, true);
    assert.ok(done.posts_sent > 0);
    const { body: channel } = await world.read('/api/v1/channels/indie_dev_notes', reader);
    assert.equal(channel.title, 'Indie Dev Notes');
    assert.ok(channel.posts >= done.posts_sent);
    const failed = await state(missing.id);
    assert.equal(failed.ok, false);
    assert.match(failed.error, /USERNAME_NOT_OCCUPIED/);
    // Done requests leave the queue.
    assert.deepEqual((await call(`${world.url}/api/v1/sync/queue`, 'GET', node)).body, { requests: [] });
  });
});
