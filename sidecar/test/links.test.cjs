'use strict';
// Sources, citations and the network from the archive's link data: posts in
// both backends' raw forms, counts exact, hidden origins apart, the layout
// change on an archive written before it, exports and alert rules.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');
const Database = require('better-sqlite3');
const { Archive } = require('../dist/lib/archive.cjs');
const { rawPost } = require('../dist/lib/telegram/posts.cjs');
const { textLinks } = require('../dist/lib/links/extract.cjs');
const { createLinks } = require('../dist/lib/links/index.cjs');
const { DB_FILE } = require('../dist/lib/database.cjs');
const { tempDir } = require('../testkit/engine.cjs');

const NOW = Date.UTC(2026, 11, 1, 12);
const at = (hoursAgo) => Math.floor((NOW - hoursAgo * 3600e3) / 1000);

/** Telegram messages of @alpha: forwards from a named channel, a user, a hidden sender; mentions; plain. */
const TL = [
  // Forwarded from @beta (named in the chats that came with the history), which it also mentions.
  { _: 'message', id: 1, date: at(2), message: 'Look at this, via @Beta', views: 100, fwdFrom: { _: 'messageFwdHeader', date: at(3), fromId: { _: 'peerChannel', channelId: 501 }, channelPost: 77 } },
  // Forwarded from a channel Telegram gives no username for: keyed by id.
  { _: 'message', id: 2, date: at(5), message: 'quiet channel', views: 40, fwdFrom: { _: 'messageFwdHeader', date: at(6), fromId: { _: 'peerChannel', channelId: 909 }, channelPost: 5 } },
  // Forwarded from a user and from a hidden sender: counted apart.
  { _: 'message', id: 3, date: at(7), message: 'from a person', views: 30, fwdFrom: { _: 'messageFwdHeader', date: at(8), fromId: { _: 'peerUser', userId: 12 } } },
  { _: 'message', id: 4, date: at(9), message: 'anonymous', views: 20, fwdFrom: { _: 'messageFwdHeader', date: at(10), fromName: 'Someone' } },
  // Mentions by t.me link and by a word linking to t.me, with an outside link; an e-mail is no mention.
  {
    _: 'message', id: 5, date: at(11), message: 'Read t.me/gamma/12 and this story at https://www.Example.org/a, mail ann@example.com',
    views: 60, entities: [{ _: 'messageEntityTextUrl', offset: 37, length: 5, url: 'https://t.me/beta/3' }],
  },
  // Plain.
  { _: 'message', id: 6, date: at(12), message: 'nothing links here', views: 10 },
  // Old: outside a 24 h range, forwarded from @beta.
  { _: 'message', id: 7, date: at(24 * 10), message: 'old', views: 5, fwdFrom: { _: 'messageFwdHeader', date: at(24 * 11), fromId: { _: 'peerChannel', channelId: 501 }, channelPost: 1 } },
];
const CHATS = new Map([['501', { username: 'Beta', title: 'Beta News' }]]);

/** The simulated backend's raw form for @gamma: a forward from @alpha and a mention of it. */
const SIM = [
  { id: 10, published_at: new Date(NOW - 3600e3).toISOString(), text: 'x', views: 7, forward_from: { kind: 'channel', channel_id: '1800000000', handle: '@alpha', title: 'Alpha', message_id: 1, date: null }, mentions: [], link_domains: [] },
  { id: 11, published_at: new Date(NOW - 7200e3).toISOString(), text: 'via @alpha', views: 9, forward_from: null, mentions: ['@alpha'], link_domains: [] },
  { id: 12, published_at: new Date(NOW - 9000e3).toISOString(), text: 'plain', views: 9, forward_from: null, mentions: [], link_domains: [] },
];

function world(dir = tempDir('links')) {
  const archive = new Archive(dir, { now: () => NOW });
  archive.record('@alpha', { channel: { name: 'Alpha', subs: 1000 }, posts: TL.map((m) => rawPost(m, (id) => CHATS.get(id) ?? null)) });
  archive.record('@beta', { channel: { name: 'Beta News', subs: 500 }, posts: [] });
  archive.record('@gamma', { channel: { name: 'Gamma', subs: 300 }, posts: SIM });
  const tracked = ['@alpha', '@beta', '@gamma'];
  const store = { get: async (key) => (key === 'channels' ? tracked.map((handle) => ({ handle })) : null) };
  const notices = [];
  const links = createLinks({ archive, store, now: () => NOW, notify: (n) => notices.push(n) });
  return { archive, links, notices, dir, run: (c, a = {}) => links.execute(c, a, { notify() {} }) };
}

test('the Telegram form: forward origins, mentions and domains from messages and their entities', () => {
  const p = (i) => rawPost(TL[i], (id) => CHATS.get(id) ?? null);
  assert.deepEqual(p(0).forward_from, { kind: 'channel', channel_id: '501', handle: '@beta', title: 'Beta News', message_id: 77, date: new Date(at(3) * 1000).toISOString() });
  assert.deepEqual(p(0).mentions, ['@beta']);
  assert.deepEqual(p(1).forward_from.handle, null);
  assert.equal(p(2).forward_from.kind, 'hidden');
  assert.equal(p(3).forward_from.kind, 'hidden');
  assert.deepEqual(p(4).mentions, ['@gamma', '@beta']);
  assert.deepEqual(p(4).link_domains, ['example.org']);
  assert.deepEqual([p(5).forward_from, p(5).mentions, p(5).link_domains], [null, [], []]);
});

test('text links: what counts as a mention', () => {
  const cases = [
    ['@name_one and @Name_One', ['@name_one'], []],
    ['me@mail.example.com', [], []],
    ['t.me/joinchat/AAAA and t.me/s/news_feed', ['@news_feed'], []],
    ['@abc is too short, @self_chan is me', [], []],
    ['see telegram.me/other_chan?x=1 and http://sub.site.io/path', ['@other_chan'], ['sub.site.io']],
  ];
  for (const [text, mentions, domains] of cases) assert.deepEqual(textLinks(text, [], '@self_chan'), { mentions, link_domains: domains }, text);
});

test('sources of a channel: exact counts, shares and views; hidden origins apart; range applied', async () => {
  const { run, archive } = world();
  try {
    const week = await run('channel_sources', { handle: 'alpha', range: '7d' });
    assert.equal(week.posts, 6);
    assert.deepEqual(week.hidden, { forwards: 2, posts: 2, views: 50 });
    assert.deepEqual(
      week.sources.map((s) => [s.key, s.handle, s.channel_id, s.title, s.forwards, s.mentions, s.posts, s.views, s.tracked]),
      [
        // Post 1 forwards from and mentions @beta: one post, its views once; post 5 mentions it by a hidden link.
        ['@beta', '@beta', '501', 'Beta News', 1, 2, 2, 160, true],
        ['@gamma', '@gamma', null, 'Gamma', 0, 1, 1, 60, true],
        ['id:909', null, '909', null, 1, 0, 1, 40, false],
      ],
    );
    assert.equal(week.sources[0].share, 2 / 6);
    const all = await run('channel_sources', { handle: '@alpha', range: 'all' });
    assert.equal(all.posts, 7);
    assert.deepEqual([all.sources[0].key, all.sources[0].forwards, all.sources[0].posts], ['@beta', 2, 3]);
  } finally {
    archive.close();
  }
});

test('cited by: tracked channels citing a handle, with their newest examples', async () => {
  const { run, archive } = world();
  try {
    const a = await run('channel_cited_by', { handle: '@alpha', range: '24h' });
    assert.deepEqual(a.cited_by.map((r) => [r.handle, r.title, r.forwards, r.mentions, r.posts]), [['@gamma', 'Gamma', 1, 1, 2]]);
    assert.deepEqual(a.cited_by[0].recent.map((p) => p.raw_id), [10, 11]);
    const b = await run('channel_cited_by', { handle: '@beta', range: 'all' });
    assert.deepEqual(b.cited_by.map((r) => [r.handle, r.forwards, r.mentions, r.posts]), [['@alpha', 2, 2, 3]]);
    await assert.rejects(run('channel_cited_by', { handle: '!!', range: '7d' }), /not a channel/);
  } finally {
    archive.close();
  }
});

test('network and its GEXF: every tracked channel, their top sources, edges weighted by forwards + mentions', async () => {
  const { run, archive } = world();
  try {
    const net = await run('channel_network', { range: 'all', top: 2 });
    assert.deepEqual(net.nodes.map((n) => [n.key, n.subs, n.tracked]), [['@alpha', 1000, true], ['@beta', 500, true], ['@gamma', 300, true]]);
    assert.deepEqual(net.edges.map((e) => [e.from, e.to, e.weight]), [['@alpha', '@beta', 4], ['@alpha', '@gamma', 1], ['@gamma', '@alpha', 2]]);
    const { filename, text } = await run('export_network_gexf', { range: 'all' });
    assert.match(filename, /\.gexf$/);
    const py = `import sys,xml.etree.ElementTree as E;r=E.parse(sys.stdin).getroot();n='{http://gexf.net/1.3}';print(len(r.findall(f'.//{n}node')),len(r.findall(f'.//{n}edge')))`;
    const counts = execFileSync('python3', ['-c', py], { input: text }).toString().trim();
    const full = await run('channel_network', { range: 'all' });
    assert.equal(counts, `${full.nodes.length} ${full.edges.length}`);
  } finally {
    archive.close();
  }
});

test('JSON Lines: every archived post with its link fields, newest first', async () => {
  const { run, archive } = world();
  try {
    const { text } = await run('export_archive_jsonl', { handle: '@alpha' });
    const lines = text.trimEnd().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(lines.map((l) => l.raw_id), [1, 2, 3, 4, 5, 6, 7]);
    assert.equal(lines[0].forward_from.handle, '@beta');
    assert.deepEqual(lines[4].link_domains, ['example.org']);
    const every = await run('export_archive_jsonl', {});
    assert.equal(every.text.trimEnd().split('\n').length, TL.length + SIM.length);
  } finally {
    archive.close();
  }
});

test('an archive written before links were kept: mentions from the text at once, origins with the next read', async () => {
  const dir = tempDir('links-layout');
  const file = path.join(dir, DB_FILE);
  fs.writeFileSync(file, zlib.gunzipSync(fs.readFileSync(path.join(__dirname, 'fixtures/db/unversioned.db.gz'))), { mode: 0o600 });
  const old = new Database(file);
  old.prepare(`INSERT INTO archive_posts (handle, raw_id, published_at, text, has_media, first_seen_at) VALUES ('@techpulse_daily', 40, ?, 'via @market_brief: https://news.example.net/x', 0, ?)`)
    .run(new Date(NOW - 3600e3).toISOString(), new Date(NOW - 3600e3).toISOString());
  old.close();
  const archive = new Archive(dir, { now: () => NOW });
  const links = createLinks({ archive, now: () => NOW });
  try {
    let s = await links.execute('channel_sources', { handle: '@techpulse_daily', range: 'all' }, {});
    assert.deepEqual(s.sources.map((r) => [r.key, r.forwards, r.mentions]), [['@market_brief', 0, 1]]);
    const pending = archive.db.prepare('SELECT count(*) FROM archive_post_links WHERE complete = 0').pluck().get();
    assert.equal(pending, 4, 'the fixture\'s three posts and the added one wait for their origins');
    // The next read of the post brings its forward origin.
    archive.record('@techpulse_daily', { posts: [{ id: 40, text: 'via @market_brief: https://news.example.net/x', forward_from: { kind: 'channel', handle: '@ai_digest', channel_id: '7' }, mentions: ['@market_brief'], link_domains: ['news.example.net'] }] });
    s = await links.execute('channel_sources', { handle: '@techpulse_daily', range: 'all' }, {});
    assert.deepEqual(s.sources.map((r) => [r.key, r.forwards, r.mentions]), [['@ai_digest', 1, 0], ['@market_brief', 0, 1]]);
    assert.equal(archive.db.prepare('SELECT complete FROM archive_post_links l JOIN archive_posts p ON p.id = l.post_id WHERE p.raw_id = 40').pluck().get(), 1);
  } finally {
    archive.close();
  }
});

test('alert rules: checked when saved, kept, matched once against posts newer than the archive held', async () => {
  const { run, archive, notices } = world();
  try {
    for (const [rule, error] of [
      [{ kind: 'regex', pattern: '(unclosed', handle: null }, /invalid pattern: \(unclosed/],
      [{ kind: 'keyword', pattern: 'x'.repeat(201), handle: null }, /over 200/],
      [{ kind: 'keyword', pattern: '  ', handle: null }, /empty/],
    ]) await assert.rejects(run('alerts_save', { rules: [rule], settings: {} }), error);
    const saved = await run('alerts_save', {
      rules: [
        { id: 'k', kind: 'keyword', pattern: 'LAUNCH (', handle: '@gamma', enabled: true },
        { id: 'r', kind: 'regex', pattern: '\\bsale\\s+\\d+%', handle: null, enabled: true },
        { id: 'off', kind: 'keyword', pattern: 'quiet', handle: null, enabled: false },
      ],
      settings: { views_factor: 3 },
    });
    assert.deepEqual(await run('alerts_list'), saved);
    assert.equal(saved.settings.views_factor, 3);
    const posts = [
      { id: 20, text: 'Big launch (today)', published_at: new Date(NOW).toISOString() },
      { id: 21, text: 'Sale 40% off', published_at: new Date(NOW).toISOString() },
      { id: 22, text: 'quiet day', published_at: new Date(NOW).toISOString() },
    ];
    archive.record('@gamma', { posts });
    archive.record('@alpha', { posts: [{ id: 30, text: 'launch (elsewhere) sale 5%' }] });
    // Read again: no new post, no new notice.
    archive.record('@gamma', { posts });
    // An older post a history pass fills in, and a channel's first posts, are
    // archived without a notice: only what was published since is news.
    archive.record('@gamma', { posts: [{ id: 5, text: 'old sale 10%', published_at: new Date(NOW - 30 * 86400e3).toISOString() }] });
    archive.record('@omega', { posts: [{ id: 40, text: 'sale 10% at the start', published_at: new Date(NOW).toISOString() }] });
    assert.deepEqual(
      notices.map((n) => [n.alert.rule_id, n.alert.handle, n.alert.raw_id, n.alert.title, n.alert.excerpt]),
      [['k', '@gamma', 20, 'Gamma', 'Big launch (today)'], ['r', '@gamma', 21, 'Gamma', 'Sale 40% off'], ['r', '@alpha', 30, 'Alpha', 'launch (elsewhere) sale 5%']],
    );
  } finally {
    archive.close();
  }
});

test('views alert: a post in its first day past the factor times the usual first day, once', async () => {
  let clock = NOW - 18 * 3600e3;
  const archive = new Archive(tempDir('links-views'), { now: () => clock });
  const notices = [];
  const links = createLinks({ archive, store: null, now: () => clock, notify: (n) => notices.push(n) });
  try {
    await links.execute('alerts_save', { rules: [], settings: { views_factor: 3 } }, { notify() {} });
    const when = (h) => new Date(NOW - h * 3600e3).toISOString();
    const post = (id, hoursAgo, views) => ({ id, published_at: when(hoursAgo), text: `post ${id}`, views });
    const usual = [1, 2, 3, 4, 5, 6].map((id) => post(id, 30 + id, 80));
    // Read 12 hours after publication with 80 views, then later with 200:
    // the usual first day is what they had at 24 hours, 80.
    archive.record('@delta', { channel: { name: 'Delta', subs: 10 }, posts: usual });
    clock = NOW;
    const read = (posts) => archive.record('@delta', { posts });
    read(usual.map((p) => ({ ...p, views: 200 })));
    // Below 3 x 80, and a post past its first day however viewed: nothing.
    read([post(10, 2, 230), post(11, 40, 5000)]);
    assert.deepEqual(notices, []);
    read([post(10, 2, 300)]);
    read([post(10, 2, 400)]);
    assert.equal(notices.length, 1);
    const { alert } = notices[0];
    assert.deepEqual([alert.kind, alert.rule_id, alert.handle, alert.title, alert.raw_id, alert.factor], ['views', null, '@delta', 'Delta', 10, 3.7]);
    assert.equal(alert.excerpt, "300 views, 3.7× the channel's usual first day: post 10");
    // Remembered in the database: a new engine on the same archive stays quiet too.
    createLinks({ archive, store: null, now: () => clock, notify: (n) => notices.push(n) });
    read([post(10, 2, 500)]);
    assert.equal(notices.length, 1);
  } finally {
    archive.close();
  }
});

test('agent API: sources, cited by and the network over HTTP', async (t) => {
  const { engineInProcess, freePort } = require('../testkit/inprocess.cjs');
  const e = engineInProcess();
  t.after(() => e.close());
  const now = Date.now();
  const when = (h) => new Date(now - h * 3600e3).toISOString();
  e.archive.record('@alpha', { channel: { name: 'Alpha', subs: 10 }, posts: [{ id: 1, published_at: when(1), text: 'via @beta', views: 5, mentions: ['@beta'], forward_from: null, link_domains: [] }] });
  e.archive.record('@beta', { channel: { name: 'Beta', subs: 20 }, posts: [{ id: 1, published_at: when(2), text: 'x', views: 3, forward_from: { kind: 'channel', handle: '@alpha', channel_id: '1' }, mentions: [], link_domains: [] }] });
  await e.store.set('channels', [{ handle: '@alpha' }, { handle: '@beta' }]);
  const status = await e.run('local_api_configure', { enabled: true, port: await freePort() });
  const get = async (p) => {
    const res = await fetch(`${status.url}${p}`, { headers: { Authorization: `Bearer ${status.token}` } });
    return { status: res.status, body: await res.json() };
  };
  const sources = await get('/v1/channels/alpha/sources?range=7d');
  assert.equal(sources.status, 200);
  assert.deepEqual(sources.body.sources.map((s) => [s.key, s.mentions, s.posts, s.tracked]), [['@beta', 1, 1, true]]);
  const cited = await get('/v1/channels/%40alpha/cited_by');
  assert.deepEqual(cited.body.cited_by.map((r) => [r.handle, r.forwards, r.recent[0].raw_id]), [['@beta', 1, 1]]);
  const net = await get('/v1/network?range=24h');
  assert.deepEqual(net.body.edges.map((x) => [x.from, x.to, x.weight]), [['@alpha', '@beta', 1], ['@beta', '@alpha', 1]]);
  for (const [p, code] of [['/v1/channels/alpha/sources?range=1y', 400], ['/v1/network?range=__proto__', 400], ['/v1/channels/nobody_here/sources', 404]]) {
    assert.equal((await get(p)).status, code, p);
  }
});

test('the simulated world through the engine: its forwards and mentions become sources, and cited-by finds them', async () => {
  const { Engine } = require('../testkit/engine.cjs');
  const engine = new Engine();
  try {
    await engine.signIn();
    const scan = await engine.command('scan_channel', { username: 'techpulse_daily', offset_id: 0 });
    await engine.until(() => engine.notices('background_complete').length === 1, 60000);
    const sent = [...scan.posts, ...engine.notices('background').flatMap((n) => n.new_posts)];
    const counts = new Map();
    for (const p of new Map(sent.map((x) => [x.id, x])).values()) {
      const keys = new Set([...(p.forward_from && p.forward_from.handle ? [p.forward_from.handle] : []), ...p.mentions]);
      for (const k of keys) counts.set(k, (counts.get(k) || 0) + 1);
    }
    assert.ok(counts.size > 3, 'the world names several channels');
    const answer = await engine.command('channel_sources', { handle: '@techpulse_daily', range: 'all' });
    assert.deepEqual(new Map(answer.sources.map((s) => [s.key, s.posts])), counts);
    assert.ok(answer.hidden.posts > 0);
    const [top] = answer.sources;
    const cited = await engine.command('channel_cited_by', { handle: top.key, range: 'all' });
    // The page's channel list is empty here: the archived channels count as tracked.
    assert.deepEqual(cited.cited_by.map((r) => [r.handle, r.posts]), [['@techpulse_daily', top.posts]]);
  } finally {
    await engine.close();
  }
});
