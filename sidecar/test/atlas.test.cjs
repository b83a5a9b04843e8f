'use strict';
// The content atlas and search over a small archive: the local model, a fake
// AI provider on loopback, the embedding cache and the progress notices.

const test = require('node:test');
const assert = require('node:assert/strict');
const { createAtlas } = require('../dist/lib/atlas/index.cjs');
const { AtlasCache, textHash } = require('../dist/lib/atlas/cache.cjs');
const { FixtureArchive, themedPosts } = require('../testkit/archive_fixture.cjs');
const { fakeAiProvider, fakeEmbedding } = require('../testkit/ai_provider.cjs');
const { tempDir } = require('../testkit/engine.cjs');
const path = require('node:path');

const HANDLES = ['@space_en', '@kuhnya_ru', '@dengi'];

function fixture() {
  return new FixtureArchive({
    '@space_en': themedPosts('space', 'en', 40, { seed: 1 }),
    '@kuhnya_ru': [...themedPosts('cooking', 'ru', 40, { seed: 2 }), { raw_id: 500, text: '   ', views: 3 }],
    '@dengi': [...themedPosts('finance', 'ru', 20, { seed: 3 }), ...themedPosts('finance', 'en', 20, { seed: 4, firstId: 100 })],
  });
}

/** An atlas service over `archive` with its cache in a fresh folder; notices are collected. */
function service(archive, extra = {}) {
  const dir = tempDir('atlas');
  const s = createAtlas({ archive, cacheFile: path.join(dir, 'engine.db'), ...extra });
  const notices = [];
  const run = (command, args) => s.execute(command, args, { notify: (n) => notices.push(n) });
  return { s, run, notices, dir };
}

test('the local map: every post with text, channel topics and centroids, notices in order; cached until the posts change; deterministic', async (t) => {
  const archive = fixture();
  const a = service(archive);
  t.after(() => a.s.shutdown());
  const map = await a.run('content_atlas', { handles: [...HANDLES, 'nobody_here'] });

  assert.equal(map.status, 'success');
  assert.equal(map.mode, 'local');
  assert.deepEqual(map.channels, HANDLES, 'channels with posts, in the order asked');
  assert.equal(map.points.length, 120, 'the blank post is left out');
  for (const p of map.points) {
    assert.ok(Number.isFinite(p.x) && Number.isFinite(p.y));
    assert.ok(HANDLES.includes(p.channel) && Number.isInteger(p.rawId) && typeof p.text === 'string' && p.topic && p.date);
  }
  assert.deepEqual(map.centroids.map((c) => c.channel), HANDLES);
  const names = new Set(map.topicLabels.map((l) => l.name));
  for (const h of HANDLES) {
    const topics = map.channelTopics[h];
    const sum = topics.reduce((x, y) => x + y.weight, 0);
    assert.ok(Math.abs(sum - 1) <= 0.05, `${h} weights sum to ${sum}`);
    for (const topic of topics) assert.ok(names.has(topic.name));
  }
  // Posts of one theme mostly share a topic; the themes do not.
  const main = (h) => map.channelTopics[h][0];
  assert.ok(main('@space_en').weight >= 0.6 && main('@kuhnya_ru').weight >= 0.6, JSON.stringify(map.channelTopics));
  assert.notEqual(main('@space_en').name, main('@kuhnya_ru').name);

  const types = a.notices.map((n) => n.type);
  assert.deepEqual([...new Set(types)], ['atlas_progress', 'atlas_projecting', 'atlas_topics', 'atlas_complete']);
  assert.deepEqual(a.notices.find((n) => n.type === 'atlas_projecting'), { type: 'atlas_projecting', count: 120 });
  assert.deepEqual(a.notices.filter((n) => n.type === 'atlas_progress').at(-1), { type: 'atlas_progress', done: 120, total: 120 });

  a.notices.length = 0;
  assert.deepEqual(await a.run('content_atlas', { handles: [...HANDLES, 'nobody_here'] }), map);
  assert.deepEqual(a.notices, [], 'an unchanged archive is answered from the cache');

  const fresh = service(archive);
  t.after(() => fresh.s.shutdown());
  assert.deepEqual(await fresh.run('content_atlas', { handles: [...HANDLES, 'nobody_here'] }), map, 'the same posts give the same map');

  archive.add('@space_en', [{ raw_id: 999, text: 'rocket launch to orbit today', views: 10 }]);
  const grown = await a.run('content_atlas', { handles: HANDLES });
  assert.equal(grown.points.length, 121);
  assert.ok(a.notices.some((n) => n.type === 'atlas_projecting'));
});

test('content_topics answers the map\'s channel profiles without projecting a map, and empty lists where nothing is archived', async (t) => {
  const archive = fixture();
  const a = service(archive);
  t.after(() => a.s.shutdown());
  const topics = await a.run('content_topics', { handles: ['@space_en', 'dengi', '@unknown_one'] });
  assert.ok(!a.notices.some((n) => n.type === 'atlas_projecting'), 'profiles need no map projection');
  // The next start of the engine finds them kept while the posts are unchanged.
  const later = createAtlas({ archive, cacheFile: path.join(a.dir, 'engine.db') });
  t.after(() => later.shutdown());
  const laterNotices = [];
  const again = await later.execute('content_topics', { handles: ['@space_en', 'dengi', '@unknown_one'] }, { notify: (n) => laterNotices.push(n) });
  assert.deepEqual(again, topics);
  assert.deepEqual(laterNotices, [], 'nothing is embedded or clustered again');
  const map = await a.run('content_atlas', { handles: ['@space_en', '@dengi', '@unknown_one'] });
  assert.equal(topics.status, 'success');
  assert.deepEqual(topics.profiles, { '@space_en': map.channelTopics['@space_en'], '@dengi': map.channelTopics['@dengi'], '@unknown_one': [] });
  const none = service(new FixtureArchive());
  t.after(() => none.s.shutdown());
  assert.equal((await none.run('content_atlas', { handles: ['@a_channel'] })).status, 'empty');
});

test('local search finds posts by their words and word forms, ranks channels and reports share rates', async (t) => {
  const a = service(fixture());
  t.after(() => a.s.shutdown());
  await a.run('content_atlas', { handles: HANDLES });
  const r = await a.run('content_search', { query: 'дивиденды и облигации', k: 250, hyde: true });
  assert.equal(r.status, 'success');
  assert.equal(r.hyde, false, 'no HyDE without a verified key');
  assert.equal(r.channels[0].handle, '@dengi');
  assert.equal(r.posts[0].handle, '@dengi');
  assert.match(r.posts[0].text, /дивиденды|облигации/);
  const top = r.posts[0];
  assert.equal(top.sr, top.views ? Math.round((top.forwards / top.views) * 10000) / 100 : 0);
  assert.equal(r.channels.reduce((n, c) => n + c.hits, 0), r.matches.length);

  // "ракеты" is in no post, "ракета" is: the character n-grams carry it.
  const b = service(new FixtureArchive({ '@kosmos': themedPosts('space', 'ru', 30, { seed: 5 }), '@eda_doma': themedPosts('cooking', 'ru', 30, { seed: 6 }) }));
  t.after(() => b.s.shutdown());
  const forms = await b.run('content_search', { query: 'ракеты', k: 10, handles: ['@kosmos', '@eda_doma'] });
  assert.ok(forms.matches.length > 0);
  assert.ok(forms.matches.every((m) => m.handle === '@kosmos'), JSON.stringify(forms.matches));

  for (const query of ['   ', '"', 'OR (', 'NEAR(a b)*']) {
    const odd = await a.run('content_search', { query, k: 5 });
    assert.equal(odd.status, 'success', query);
    if (!query.trim()) assert.deepEqual([odd.matches, odd.channels, odd.posts], [[], [], []]);
  }
});

test('with a verified key: provider embeddings and topic names, cached posts never embedded again, search by meaning and HyDE', async (t) => {
  const provider = await fakeAiProvider();
  t.after(() => provider.close());
  const archive = fixture();
  const a = service(archive, { aiConfig: async () => provider.config });
  t.after(() => a.s.shutdown());

  const map = await a.run('content_atlas', { handles: HANDLES });
  assert.equal(map.mode, 'provider');
  assert.equal(provider.state.embedded.length, 120);
  assert.equal(map.channelTopics['@space_en'][0].name, 'Космос');
  assert.equal(map.channelTopics['@kuhnya_ru'][0].name, 'Кулинария');

  archive.add('@dengi', [{ raw_id: 900, text: 'stocks and bonds for the patient investor', views: 5 }]);
  const again = service(archive, { aiConfig: async () => provider.config, cacheFile: a.s.cacheFile });
  t.after(() => again.s.shutdown());
  await again.run('content_atlas', { handles: HANDLES });
  assert.deepEqual(provider.state.embedded.slice(120), ['stocks and bonds for the patient investor']);

  // No word of the query is in any post; its meaning is.
  const r = await a.run('content_search', { query: 'космические ракеты', k: 30, hyde: false });
  assert.equal(r.mode, 'provider');
  assert.deepEqual(r.channels.map((c) => c.handle), ['@space_en']);
  assert.equal(provider.requests.filter((r) => r.path.endsWith('/chat/completions')).length, 2, 'only the topic names of the two maps so far');

  const h = await a.run('content_search', { query: 'готовим ужин', k: 30, hyde: true });
  assert.equal(h.hyde, true);
  assert.equal(h.channels[0].handle, '@kuhnya_ru');
  assert.equal(provider.requests.filter((r) => r.path.endsWith('/chat/completions')).length, 3);
});

test('a provider failing mid-way fails the map but keeps every finished batch; the next run embeds only the rest', async (t) => {
  const provider = await fakeAiProvider({ failAfter: 2 });
  t.after(() => provider.close());
  const archive = fixture();
  const a = service(archive, { aiConfig: async () => provider.config, providerOptions: { batch: 16, pauseMs: 1 } });
  t.after(() => a.s.shutdown());

  await assert.rejects(a.run('content_atlas', { handles: HANDLES }), /AI provider failed: HTTP 500/);
  assert.ok(!a.notices.some((n) => n.type === 'atlas_projecting'));
  const db = new AtlasCache(a.s.cacheFile);
  const model = `fake-embed@${provider.baseUrl}`;
  assert.equal(db.countVectors(model), 32);
  const texts = archive.channels().flatMap((c) => archive.posts(c.handle).map((p) => p.text));
  const stored = db.vectors(model, texts.map(textHash));
  for (const text of texts) {
    const v = stored.get(textHash(text));
    if (!v) continue;
    const want = fakeEmbedding(text);
    const norm = Math.hypot(...want);
    want.forEach((x, i) => assert.ok(Math.abs(v[i] - x / norm) < 1e-6, 'a stored vector is the one for its text'));
  }
  db.close();

  provider.state.failAfter = Infinity;
  const map = await a.run('content_atlas', { handles: HANDLES });
  assert.equal(map.status, 'success');
  assert.equal(provider.state.embedded.length, 120, '32 before the failure, 88 after');
});

test('get_post answers archived posts in full and asks the backend for the rest', async (t) => {
  const calls = [];
  const backend = {
    has: (c) => c === 'get_post',
    execute: async (c, args) => {
      calls.push(args);
      return { status: 'success', text: 'from telegram' };
    },
  };
  const archive = fixture();
  const long = 'x'.repeat(900);
  archive.add('@space_en', [{ raw_id: 77, text: long, views: 1 }]);
  const a = service(archive, { backend });
  t.after(() => a.s.shutdown());
  const post = await a.run('get_post', { handle: 'space_en', raw_id: 77 });
  assert.equal(post.text, long);
  assert.equal(post.handle, '@space_en');
  assert.deepEqual(calls, []);
  const other = await a.run('get_post', { handle: 'space_en', raw_id: 4242, api_id: '1' });
  assert.equal(other.text, 'from telegram');
  assert.deepEqual(calls, [{ handle: 'space_en', raw_id: 4242, api_id: '1' }]);
});

test('the engine answers the atlas commands from what its scans archived', async () => {
  const { Engine, API } = require('../testkit/engine.cjs');
  const engine = new Engine();
  // Building a map takes a while on a busy machine.
  const slow = async (command, args) => {
    const r = await engine.request({ op: 'telethon', command, args: { ...API, ...args } }, 120000);
    if (!r.ok) throw new Error(r.error);
    return r.result;
  };
  try {
    await engine.signIn();
    await engine.command('scan_channel', { username: 'kino_vecher', offset_id: 0 });
    await engine.command('scan_channel', { username: 'space_frontier', offset_id: 0 });
    await engine.command('cancel_background_scan', {}, false);
    const map = await slow('content_atlas', { handles: ['@kino_vecher', '@space_frontier'] });
    assert.equal(map.status, 'success');
    assert.deepEqual(map.channels, ['@kino_vecher', '@space_frontier']);
    assert.ok(map.points.length >= 200);
    assert.deepEqual(
      engine.notices().filter((n) => n.type.startsWith('atlas_') && n.type !== 'atlas_progress').map((n) => n.type),
      ['atlas_projecting', 'atlas_topics', 'atlas_complete'],
    );

    const target = map.points.find((p) => p.channel === '@kino_vecher' && p.text.split(/\s+/).length > 8);
    const full = await engine.command('get_post', { handle: 'kino_vecher', raw_id: target.rawId });
    assert.ok(full.text.startsWith(target.text.replace(/…$/, '')));
    const query = full.text.split(/\s+/).slice(0, 8).join(' ');
    const found = await slow('content_search', { query, k: 250, hyde: false });
    assert.equal(found.channels[0].handle, '@kino_vecher');
    assert.ok(found.matches.some((m) => m.rawId === target.rawId));
    // Simulated posts repeat their phrases: the best one has the query's words, if not the post itself.
    const wordsOf = (t) => t.toLowerCase().match(/\p{L}{3,}/gu) || [];
    const best = new Set(wordsOf(found.posts[0].text));
    assert.ok(wordsOf(query).filter((w) => !best.has(w)).length <= 1, `${query} / ${found.posts[0].text}`);
  } finally {
    await engine.close();
  }
});

test('the coarse vector index finds what brute force finds', () => {
  const { buildIvf, nearest } = require('../dist/lib/atlas/search.cjs');
  const { rng } = require('../dist/lib/sim/random.cjs');
  const [n, dims] = [3000, 24];
  const r = rng('ivf-test');
  const centres = Array.from({ length: 12 }, () => Array.from({ length: dims }, () => r.normal()));
  const vectors = new Float32Array(n * dims);
  for (let i = 0; i < n; i++) {
    let norm = 0;
    for (let j = 0; j < dims; j++) norm += (vectors[i * dims + j] = centres[i % 12][j] + 0.8 * r.normal()) ** 2;
    for (let j = 0; j < dims; j++) vectors[i * dims + j] /= Math.sqrt(norm);
  }
  assert.equal(buildIvf(vectors, 1999, dims), null, 'small sets are searched whole');
  // 55 cells: each row compared with every centre; 150: through groups of centres.
  for (const cells of [undefined, 150]) {
    const ivf = buildIvf(vectors, n, dims, undefined, cells);
    assert.equal(ivf.cells, cells ?? 55);
    assert.deepEqual([...ivf.members].sort((a, b) => a - b), [...Array(n).keys()], 'every row filed once');
    let found = 0;
    for (let qi = 0; qi < 30; qi++) {
      const q = vectors.subarray(qi * 97 * dims, (qi * 97 + 1) * dims);
      const exact = nearest(vectors, n, dims, q, 20, null);
      const coarse = nearest(vectors, n, dims, q, 20, ivf);
      assert.equal(coarse[0].row, qi * 97, 'a row is its own nearest');
      const want = new Set(exact.map((x) => x.row));
      found += coarse.filter((x) => want.has(x.row)).length;
    }
    assert.ok(found / (30 * 20) >= 0.95, `${ivf.cells} cells: recall ${found / 600}`);
  }
});

test('the agent API searches through the atlas', async (t) => {
  const { engineInProcess, freePort } = require('../testkit/inprocess.cjs');
  const e = engineInProcess();
  t.after(() => e.close());
  e.archive.record('@kosmos_news', { channel: { name: 'K', subs: 10 }, posts: themedPosts('space', 'ru', 30, { seed: 8 }).map((p) => ({ ...p, id: p.raw_id })) });
  e.archive.record('@eda_doma', { channel: { name: 'E', subs: 10 }, posts: themedPosts('cooking', 'ru', 30, { seed: 9 }).map((p) => ({ ...p, id: p.raw_id })) });
  e.archive.flush();
  await e.store.set('channels', [
    { handle: '@kosmos_news', name: 'K', subs: 10, delta: '+0', unread: 0 },
    { handle: '@eda_doma', name: 'E', subs: 10, delta: '+0', unread: 0 },
  ]);
  const status = await e.run('local_api_configure', { enabled: true, port: await freePort() });
  const res = await fetch(`${status.url}/v1/search?q=${encodeURIComponent('ракета')}&k=10`, { headers: { Authorization: `Bearer ${status.token}` } });
  const body = await res.json();
  assert.equal(res.status, 200);
  assert.equal(body.status, 'success');
  assert.equal(body.hyde, false);
  assert.ok(body.matches.length > 0 && body.matches.every((m) => m.handle === '@kosmos_news'), JSON.stringify(body.matches));
});

test('the atlas worker thread ends once idle, so its memory goes with it, and starts again for the next task', async (t) => {
  const { MathWorker } = require('../dist/lib/atlas/worker.cjs');
  const w = new MathWorker({ idleMs: 100 });
  t.after(() => w.stop());
  const vectors = Float32Array.from({ length: 40 }, (_, i) => Math.sin(i + 1));
  const first = await w.cluster(vectors, 10, 4);
  const thread = w.worker;
  assert.ok(thread, 'the thread is kept between tasks');
  const ended = new Promise((resolve) => thread.once('exit', resolve));
  await ended;
  assert.equal(w.worker, null);
  const second = await w.cluster(vectors, 10, 4);
  assert.deepEqual([...second.labels], [...first.labels]);
  assert.notEqual(w.worker, thread);
});

test('bringing one channel\'s full-text rows up to date replaces its rows only', (t) => {
  const cache = new AtlasCache(path.join(tempDir('fts-rows'), 'engine.db'));
  t.after(() => cache.close());
  cache.syncFts('@a', 1, () => [{ raw_id: 1, text: 'rocket launch' }, { raw_id: 2, text: 'rocket orbit' }]);
  cache.syncFts('@b', 1, () => [{ raw_id: 1, text: 'rocket soup' }]);
  assert.equal(cache.syncFts('@a', 1, () => assert.fail('unchanged posts are not read')), false);
  cache.syncFts('@a', 2, () => [{ raw_id: 2, text: 'rocket orbit' }, { raw_id: 3, text: 'rocket dock' }]);
  const hits = (q) => cache.ftsSearch(q, ['@a', '@b'], 10).map((r) => `${r.handle}|${r.rawId}`).sort();
  assert.deepEqual(hits('"rocket"*'), ['@a|2', '@a|3', '@b|1']);
  assert.deepEqual(hits('"launch"*'), []);
  // Better matches of a channel not searched never crowd out those of the channels searched.
  cache.syncFts('@c', 1, () => Array.from({ length: 40 }, (_, i) => ({ raw_id: i + 1, text: 'rocket rocket rocket' })));
  assert.deepEqual(cache.ftsSearch('"rocket"*', ['@a'], 2).map((r) => `${r.handle}|${r.rawId}`).sort(), ['@a|2', '@a|3']);
  assert.equal(cache.ftsSearch('"rocket"*', ['@a', '@b', '@c'], 10).length, 10);
  assert.ok(cache.ftsSearch('"rocket"*', ['@a', '@b', '@c'], 50).every((r, i, all) => i === 0 || all[i - 1].score <= r.score), 'best first');
});
