// What the server refuses: tokens, limits, malformed bodies and values. Each
// refusal is a 4xx with an {"error"} text the Sync tab shows, and writes nothing.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { call, startSyncWorld, syncServerMissing } from './lib/sync-server.mjs';

const MAX_BODY = 1024 * 1024;
const at = (minute) => new Date(Date.UTC(2026, 11, 1, 0, minute)).toISOString();
const post = (id, extra = {}) => ({ raw_id: id, published_at: at(id), text: `post ${id}`, views: id, updated_at: at(100 + id), ...extra });
const push = (posts, channel = { handle: '@steady_channel', name: 'Steady', subs: 10 }) => ({ channel, posts, batch: 1, batches: 1 });

describe('refusals', { skip: syncServerMissing(), timeout: 120_000 }, () => {
  let world;
  let node;
  let reader;
  before(async () => {
    world = await startSyncWorld({ env: { KORVANE_SERVER_MAX_BODY: String(MAX_BODY) } });
    [node, reader] = await Promise.all([world.nodeToken('good'), world.readerToken('cloud')]);
    assert.equal((await call(`${world.url}/api/v1/sync/channels/steady_channel`, 'POST', node, push([post(1), post(2)]))).status, 200);
  });
  after(() => world?.close());

  /** What the reading side holds: every channel with its posts' views. */
  async function everything() {
    const { body } = await world.read('/api/v1/channels', reader);
    const out = {};
    for (const c of body.channels) {
      const { body: page } = await world.read(`/api/v1/channels/${c.name}/posts?limit=500`, reader);
      out[c.name] = { subs: c.subs, title: c.title, posts: page.posts.map((p) => [p.raw_id, p.views]) };
    }
    return out;
  }

  it('refuses bad tokens, bad bodies and bad values with a 4xx and writes nothing', async () => {
    const revoked = await world.nodeToken('gone');
    await world.cli('node', 'revoke', 'gone');
    const unknown = `kvn_${'0'.repeat(16)}_${'1'.repeat(64)}`;
    const forged = `${node.slice(0, -1)}${node.endsWith('0') ? '1' : '0'}`;
    const route = (name) => `/api/v1/sync/channels/${name}`;
    const cases = [
      { what: 'no token', token: '', status: 401, error: 'a bearer token is required' },
      { what: 'an unknown token', token: unknown, status: 401, error: 'unknown or revoked token' },
      { what: 'a token with a wrong secret', token: forged, status: 401, error: 'unknown or revoked token' },
      { what: 'a revoked token', token: revoked, status: 401, error: 'unknown or revoked token' },
      { what: 'a reader token', token: reader, status: 403, error: 'this is a reader token: pushing and draining need a node token' },
      { what: 'malformed JSON', body: '{"channel": {', status: 400, error: 'the body is not valid JSON' },
      { what: 'a body over the limit', body: JSON.stringify(push([post(3, { text: 'x'.repeat(MAX_BODY) })])), status: 413, error: `the request body is over the limit of ${MAX_BODY} bytes` },
      { what: '10,000 posts in one batch', body: push(Array.from({ length: 10000 }, (_, i) => ({ raw_id: i + 1, updated_at: at(1) }))), status: 413, error: 'a push holds at most 500 posts; this one has 10000: send them in batches' },
      { what: 'a name with a dash', path: route('not-a-name'), status: 400, error: 'not a channel username: not-a-name' },
      { what: 'a name too short', path: route('abc'), status: 400, error: 'not a channel username: abc' },
      { what: 'a name in capitals', path: route('Steady_Channel'), status: 400, error: 'not a channel username: Steady_Channel' },
      { what: 'a name starting with a digit', path: route('1steady'), status: 400, error: 'not a channel username: 1steady' },
      { what: 'a handle of another channel', body: push([post(3)], { handle: '@other_channel' }), status: 400, error: 'channel.handle does not name the channel of the address (@steady_channel)' },
      { what: 'no posts list', body: { channel: {} }, status: 400, error: 'posts must be a list' },
      { what: 'a post without updated_at', body: push([post(3), { raw_id: 4, views: 1 }]), status: 400, error: 'posts[1]: updated_at is required' },
      { what: 'negative views', body: push([post(3, { views: -5 })]), status: 400, error: 'posts[0]: views must be a whole number of at least 0 or null' },
      { what: 'a raw_id of 0', body: push([post(0)]), status: 400, error: 'posts[0]: raw_id must be a whole number of at least 1' },
      { what: 'a time that is not ISO', body: push([post(3, { updated_at: 'yesterday' })]), status: 400, error: 'posts[0]: updated_at must be an ISO 8601 date-time or null' },
      // Shaped right, refused by the database: the whole push rolls back.
      { what: 'a month 13', body: push([post(3), post(4, { updated_at: '2026-13-01T00:00:00.000Z' })]), status: 400, error: /^a value was refused: / },
      { what: 'a NUL in a text', body: push([post(3), post(5, { text: 'a\u0000b' })]), status: 400, error: /^a value was refused: / },
      { what: 'subs history without times', body: push([post(3)], { subs_history: [{ subs: 4 }] }), status: 400, error: 'channel.subs_history: every entry needs its time (at)' },
    ];
    const before = await everything();
    for (const c of cases) {
      const { status, body } = await call(world.url + (c.path || route('steady_channel')), 'POST', c.token ?? node, c.body ?? push([post(3)]));
      assert.equal(status, c.status, `${c.what}: ${JSON.stringify(body).slice(0, 200)}`);
      if (c.error instanceof RegExp) assert.match(body.error, c.error, c.what);
      else assert.equal(body.error, c.error, c.what);
    }
    assert.deepEqual(await everything(), before);
  });

  it('refuses bad reports, bad reads and unknown routes with their own texts', async () => {
    const cases = [
      { what: 'a report of an unknown request', method: 'POST', path: '/api/v1/sync/queue/987654/done', body: { ok: true }, status: 404, error: 'no such fetch request' },
      { what: 'a report with a text id', method: 'POST', path: '/api/v1/sync/queue/r42/done', body: { ok: true }, status: 404, error: 'no such fetch request' },
      { what: 'a report without ok', method: 'POST', path: '/api/v1/sync/queue/1/done', body: { posts_sent: 1 }, status: 400, error: 'ok must be true or false' },
      { what: 'a queue request for a non-username', token: reader, method: 'POST', path: '/api/v1/queue', body: { handles: ['@fine_name', 'no good!'] }, status: 400, error: 'not a channel username: no good!' },
      { what: 'posts of an unknown channel', token: reader, method: 'GET', path: '/api/v1/channels/nobody_here/posts', status: 404, error: 'no channel @nobody_here on this server' },
      { what: 'a page too large', token: reader, method: 'GET', path: '/api/v1/channels/steady_channel/posts?limit=501', status: 400, error: 'limit must be a whole number from 1 to 500' },
      { what: 'a range that is not a time', token: reader, method: 'GET', path: '/api/v1/channels/steady_channel/posts?since=monday', status: 400, error: 'since must be an ISO 8601 date-time' },
      { what: 'an unknown route', method: 'GET', path: '/api/v2/sync/queue', status: 404, error: 'no such route' },
    ];
    for (const c of cases) {
      const { status, body } = await call(world.url + c.path, c.method, c.token ?? node, c.body);
      assert.deepEqual([status, body.error], [c.status, c.error], c.what);
    }
    // The refused queue request queued nothing, not even its good handle.
    assert.deepEqual((await call(`${world.url}/api/v1/sync/queue`, 'GET', node)).body, { requests: [] });
  });

  it('keeps tokens only as hashes, shows them once and refuses a second live label', async () => {
    const token = await world.nodeToken('hashed');
    const [, selector, secret] = /^kvn_([0-9a-f]{16})_([0-9a-f]{64})$/.exec(token);
    const rows = execFileSync('psql', ['-qAt', world.databaseUrl, '-c', "SELECT kind, label, selector, verifier FROM tokens WHERE label = 'hashed'"]).toString().trim();
    assert.equal(rows, `node|hashed|${selector}|${createHash('sha256').update(secret).digest('hex')}`);
    const dump = execFileSync('psql', ['-qAt', world.databaseUrl, '-c', 'SELECT t::text FROM tokens t']).toString();
    assert.ok(!dump.includes(secret), 'the secret is not stored');
    assert.ok(!(await world.cli('node', 'list')).includes(secret));
    await assert.rejects(world.cli('node', 'add', 'hashed'), /a node labelled 'hashed' exists/);
  });

  it('limits requests per token per minute across processes with 429 and Retry-After', async () => {
    // A second process with a low limit on the same database: the count is the database's.
    const limited = await world.addServer({ KORVANE_SERVER_RATE_PER_MINUTE: '5' });
    const [token, other] = await Promise.all([world.nodeToken('chatty'), world.nodeToken('quiet')]);
    // The count starts again each minute: keep the seven requests inside one.
    const second = new Date().getUTCSeconds();
    if (second >= 55) await new Promise((r) => setTimeout(r, (61 - second) * 1000));
    const statuses = [];
    let refused;
    for (let i = 0; i < 7; i++) {
      const res = await fetch(`${limited.url}/api/v1/sync/queue`, { headers: { Authorization: `Bearer ${token}` } });
      statuses.push(res.status);
      if (res.status === 429) refused = { retry: Number(res.headers.get('retry-after')), body: await res.json() };
    }
    assert.deepEqual(statuses, [200, 200, 200, 200, 200, 429, 429]);
    assert.ok(refused.retry >= 1 && refused.retry <= 60, String(refused.retry));
    assert.equal(refused.body.error, 'too many requests: at most 5 a minute for each token');
    // Other tokens are counted apart.
    assert.equal((await call(`${limited.url}/api/v1/sync/queue`, 'GET', other)).status, 200);
  });
});
