'use strict';
// Sources and cited-by of one channel over an archive of 100 channels x 5,000
// posts (about one post in eight forwards from or mentions another channel,
// one in fifty a hidden sender), against a bare SQL GROUP BY over the same
// reference table in the same run: the sources' and the citations' groups by
// key alone, without shares, views, titles or examples.
// Target: (sources + cited by) / bare GROUP BYs <= 2.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Archive } = require('../../sidecar/dist/lib/archive.cjs');
const { channelSources, channelCitedBy } = require('../../sidecar/dist/lib/links/queries.cjs');

const CHANNELS = 100;
const POSTS = 5000;
const RUNS = 30;
const NOW = Date.UTC(2026, 11, 1);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let seed = 12345;
const rand = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-links-bench-'));
const archive = new Archive(dir, { now: () => NOW });
const db = archive.readable();
const handles = Array.from({ length: CHANNELS }, (_, i) => `@channel_${String(i).padStart(3, '0')}`);
// Popular sources are cited more: a skewed pick, plus outside channels.
const outside = Array.from({ length: 40 }, (_, i) => `@outside_${i}`);
const pickSource = (self) => {
  for (;;) {
    const h = rand() < 0.7 ? handles[Math.floor(rand() ** 2 * CHANNELS)] : outside[Math.floor(rand() * outside.length)];
    if (h !== self) return h;
  }
};

const t0 = process.hrtime.bigint();
db.transaction(() => {
  const ch = db.prepare('INSERT INTO archive_channels (handle, name, subs, post_count) VALUES (?, ?, ?, ?)');
  const post = db.prepare('INSERT INTO archive_posts (id, handle, raw_id, published_at, text, first_seen_at) VALUES (?, ?, ?, ?, ?, ?)');
  const fig = db.prepare('INSERT INTO archive_post_figures (post_id, views, forwards, reactions, updated_at) VALUES (?, ?, 0, 0, ?)');
  const link = db.prepare("INSERT INTO archive_post_links (post_id, fwd_kind, fwd_handle, mentions, complete) VALUES (?, ?, ?, ?, 1)");
  const ref = db.prepare('INSERT OR IGNORE INTO archive_post_refs (key, post_id, kind, handle, citing, published_at) VALUES (?, ?, ?, ?, ?, ?)');
  let id = 0;
  for (const h of handles) {
    ch.run(h, h.slice(1), 1000 + Math.floor(rand() * 100000), POSTS);
    for (let i = 0; i < POSTS; i++) {
      id++;
      const at = new Date(NOW - (POSTS - i) * 3 * 3600e3).toISOString();
      post.run(id, h, i + 1, at, 'post text', at);
      fig.run(id, Math.floor(rand() * 5000), at);
      const r = rand();
      if (r < 0.02) {
        link.run(id, 'hidden', null, '[]');
        ref.run('', id, 'forward', null, h, at);
      }
      else if (r < 0.09) {
        const s = pickSource(h);
        link.run(id, 'channel', s, '[]');
        ref.run(s, id, 'forward', s, h, at);
      } else if (r < 0.14) {
        const s = pickSource(h);
        link.run(id, null, null, JSON.stringify([s]));
        ref.run(s, id, 'mention', s, h, at);
      } else link.run(id, null, null, '[]');
    }
  }
})();
db.exec('ANALYZE');
console.log(`archive of ${CHANNELS} channels x ${POSTS} posts written in ${(Number(process.hrtime.bigint() - t0) / 1e9).toFixed(1)} s`);

const target = handles[3];
const tracked = new Set(handles);
const bareSources = db.prepare('SELECT r.key, count(*) FROM archive_posts p JOIN archive_post_refs r ON r.post_id = p.id WHERE p.handle = ? GROUP BY r.key');
const bareCited = db.prepare('SELECT p.handle, count(*) FROM archive_post_refs r JOIN archive_posts p ON p.id = r.post_id WHERE r.key = ? GROUP BY p.handle');
const time = (fn) => {
  const t = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - t) / 1e6;
};
const bare = [];
const ours = [];
let rows = 0;
for (let i = 0; i < RUNS + 3; i++) {
  // Interleaved, so both see the same cache and machine state.
  const b = time(() => {
    rows = bareSources.all(target).length + bareCited.all(target).length;
  });
  const o = time(() => {
    channelSources(db, target, 'all', tracked, NOW);
    channelCitedBy(db, target, 'all', tracked, NOW);
  });
  if (i >= 3) {
    bare.push(b);
    ours.push(o);
  }
}
const s = channelSources(db, target, 'all', tracked, NOW);
const c = channelCitedBy(db, target, 'all', tracked, NOW);
console.log(`${target}: ${s.posts} posts, ${s.sources.length} sources, ${s.hidden.posts} hidden forwards, cited by ${c.cited_by.length} channels (${rows} bare rows)`);
console.log(`bare GROUP BYs (reference): median ${median(bare).toFixed(3)} ms over ${RUNS} runs`);
console.log(`sources + cited by: median ${median(ours).toFixed(3)} ms over ${RUNS} runs`);
archive.close();
fs.rmSync(dir, { recursive: true, force: true });
console.log(`links/bare ratio: ${(median(ours) / median(bare)).toFixed(2)} (target <= 2)`);
