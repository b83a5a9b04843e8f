'use strict';
// A map larger than the fitted sample: the sample's map is answered first,
// every other post is placed by its nearest fitted neighbours and comes in the
// pages that follow, and posts archived later are placed on the kept map
// without fitting it again. The threshold is lowered so the map stays small.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { createAtlas } = require('../dist/lib/atlas/index.cjs');
const { FixtureArchive, themedPosts } = require('../testkit/archive_fixture.cjs');
const { tempDir } = require('../testkit/engine.cjs');

const SAMPLE = 300;
const HANDLES = ['@space_en', '@kuhnya_ru', '@dengi', '@ai_en'];

function fixture() {
  return new FixtureArchive({
    '@space_en': themedPosts('space', 'en', 220, { seed: 11 }),
    '@kuhnya_ru': themedPosts('cooking', 'ru', 200, { seed: 12 }),
    '@dengi': themedPosts('finance', 'ru', 180, { seed: 13 }),
    '@ai_en': themedPosts('ai', 'en', 200, { seed: 14 }),
  });
}

function service(archive, cacheFile = path.join(tempDir('atlas-sample'), 'engine.db')) {
  const s = createAtlas({ archive, cacheFile, sampleAbove: SAMPLE });
  const notices = [];
  const run = (args) => s.execute('content_atlas', args, { notify: (n) => notices.push(n) });
  return { s, run, notices, cacheFile };
}

/** Every page of the map, the first as answered to a plain request. */
async function allPages(run) {
  const pages = [await run({ handles: HANDLES })];
  let last = pages[0];
  while (last.from + last.points.length < last.total) {
    last = await run({ handles: HANDLES, map: last.map, from: last.from + last.points.length });
    assert.equal(last.map, pages[0].map, 'later pages belong to the same map');
    pages.push(last);
  }
  return pages;
}

const key = (p) => `${p.channel}|${p.rawId}`;
const extent = (points) => ({
  x0: Math.min(...points.map((p) => p.x)),
  x1: Math.max(...points.map((p) => p.x)),
  y0: Math.min(...points.map((p) => p.y)),
  y1: Math.max(...points.map((p) => p.y)),
});

test('a map above the threshold answers the fitted sample first, then places every other post inside its extent', async (t) => {
  const archive = fixture();
  const a = service(archive);
  t.after(() => a.s.shutdown());

  const pages = await allPages(a.run);
  const [first] = pages;
  assert.equal(first.status, 'success');
  assert.equal(first.from, 0);
  assert.equal(first.total, 800);
  assert.equal(first.fitted, SAMPLE);
  assert.equal(first.points.length, SAMPLE, 'the first answer is the fitted sample alone');
  assert.deepEqual(a.notices.find((n) => n.type === 'atlas_projecting'), { type: 'atlas_projecting', count: SAMPLE }, 'only the sample is fitted');
  assert.ok(pages.length >= 2);

  const points = pages.flatMap((p) => p.points);
  assert.equal(points.length, 800);
  const expected = HANDLES.flatMap((h) => archive.posts(h).map((p) => `${h}|${p.raw_id}`)).sort();
  assert.deepEqual(points.map(key).sort(), expected, 'every post is on the map once');
  // The sample spans every channel.
  assert.deepEqual(new Set(first.points.map((p) => p.channel)), new Set(HANDLES));

  // Placed posts lie within the sample's extent, so drawn dots never move.
  const e = extent(first.points);
  for (const p of points.slice(SAMPLE)) {
    assert.ok(p.x >= e.x0 && p.x <= e.x1 && p.y >= e.y0 && p.y <= e.y1, `${key(p)} at ${p.x},${p.y} is outside the fitted map`);
    assert.ok(first.topicLabels.some((l) => l.name === p.topic), 'a placed post takes a topic of the map');
  }
  // Placed posts land among their own channel's fitted posts: each channel is
  // one theme, so the nearest fitted centroid of a placed post is mostly its own.
  const centre = new Map(HANDLES.map((h) => {
    const own = first.points.filter((p) => p.channel === h);
    return [h, { x: own.reduce((s, p) => s + p.x, 0) / own.length, y: own.reduce((s, p) => s + p.y, 0) / own.length }];
  }));
  const nearestChannel = (p) => HANDLES.reduce((best, h) => (Math.hypot(p.x - centre.get(h).x, p.y - centre.get(h).y) < Math.hypot(p.x - centre.get(best).x, p.y - centre.get(best).y) ? h : best));
  const home = points.slice(SAMPLE).filter((p) => nearestChannel(p) === p.channel).length;
  assert.ok(home / (800 - SAMPLE) > 0.8, `${home} of ${800 - SAMPLE} placed posts sit nearest their own channel`);

  // The last page carries the topics of the whole map: profiles count every post.
  const last = pages.at(-1);
  assert.ok(Object.values(last.channelTopics).every((list) => list.length > 0));

  // Asked again, the finished map comes from the cache page by page, the same.
  const again = await allPages(a.run);
  assert.deepEqual(again.flatMap((p) => p.points), points);
  // A fresh service over the same posts makes the same map.
  const fresh = service(archive);
  t.after(() => fresh.s.shutdown());
  assert.deepEqual((await allPages(fresh.run)).flatMap((p) => p.points), points, 'the same posts give the same map');
});

test('posts archived after the map are placed on it: every post keeps its place and nothing is fitted again', async (t) => {
  const archive = fixture();
  const a = service(archive);
  t.after(() => a.s.shutdown());
  const beforePages = await allPages(a.run);
  const before = beforePages.flatMap((p) => p.points);

  archive.add('@space_en', themedPosts('space', 'en', 30, { seed: 21, firstId: 1000 }));
  archive.add('@dengi', themedPosts('finance', 'ru', 20, { seed: 22, firstId: 1000 }));
  a.notices.length = 0;
  const pages = await allPages(a.run);
  assert.equal(pages[0].total, 850);
  assert.ok(!a.notices.some((n) => n.type === 'atlas_projecting'), 'the kept map is not fitted again');
  const after = pages.flatMap((p) => p.points);
  assert.deepEqual(after.slice(0, 800).map((p) => [key(p), p.x, p.y]), before.map((p) => [key(p), p.x, p.y]), 'existing posts keep their places');
  assert.deepEqual(after.slice(800).map(key).sort(), [
    ...Array.from({ length: 30 }, (_, i) => `@space_en|${1000 + i}`),
    ...Array.from({ length: 20 }, (_, i) => `@dengi|${1000 + i}`),
  ].sort());

  // A page asked for by the map it was before starts the current map over.
  assert.notEqual(pages[0].map, beforePages[0].map);
  const stale = await a.run({ handles: HANDLES, map: beforePages[0].map, from: 400 });
  assert.equal(stale.from, 0);
  assert.equal(stale.map, pages[0].map);

  // A restarted engine grows the map kept in the cache in the same way.
  archive.add('@ai_en', themedPosts('ai', 'en', 10, { seed: 23, firstId: 1000 }));
  const restarted = service(archive, a.cacheFile);
  t.after(() => restarted.s.shutdown());
  const grown = (await allPages(restarted.run)).flatMap((p) => p.points);
  assert.ok(!restarted.notices.some((n) => n.type === 'atlas_projecting'));
  assert.deepEqual(grown.slice(0, 850).map((p) => [key(p), p.x, p.y]), after.map((p) => [key(p), p.x, p.y]));
  assert.equal(grown.length, 860);
});
