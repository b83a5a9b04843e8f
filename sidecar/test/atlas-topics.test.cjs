'use strict';
// Topic names and label places of the content atlas: real words in both
// languages, one name per topic, and labels that do not cover each other.

const test = require('node:test');
const assert = require('node:assert/strict');
const stopwords = require('stopwords-iso');
const { createAtlas, LOCAL_MODEL } = require('../dist/lib/atlas/index.cjs');
const { AtlasCache } = require('../dist/lib/atlas/cache.cjs');
const { nameWords } = require('../dist/lib/atlas/words.cjs');
const { distinctiveNames, distinctNames } = require('../dist/lib/atlas/naming.cjs');
const { densestPoint, extentOf, labelBox, overlaps, pageOverlays, placeLabels, MIN_MAP_AREA } = require('../dist/lib/atlas/labels.cjs');
const { FixtureArchive, simulatedPosts, themedPosts } = require('../testkit/archive_fixture.cjs');
const { fakeAiProvider } = require('../testkit/ai_provider.cjs');
const { tempDir } = require('../testkit/engine.cjs');
const path = require('node:path');

const STOP = new Set([...stopwords.en, ...stopwords.ru].map((w) => w.toLowerCase().replace(/ё/g, 'е')));
const wordsOf = (name) => name.toLowerCase().replace(/ё/g, 'е').match(/[\p{L}\p{N}]+/gu) || [];

/** Every pair of labels of a map whose estimated boxes overlap on a map area. */
function overlapping(topicLabels, points, area) {
  const extent = extentOf(points);
  const boxes = topicLabels.map((l) => ({ name: l.name, box: labelBox(l.name, l, extent, area) }));
  const out = [];
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) if (overlaps(boxes[i].box, boxes[j].box)) out.push(`${boxes[i].name} × ${boxes[j].name}`);
  }
  return out;
}

/** Labels whose estimated boxes meet what the page draws over the map. */
function covered(topicLabels, centroids, points, area) {
  const extent = extentOf(points);
  const overlays = pageOverlays(centroids, extent, area);
  return topicLabels.filter((l) => overlays.some((o) => overlaps(labelBox(l.name, l, extent, area), o))).map((l) => l.name);
}

/** Whether every box lies inside the area. */
function inside(topicLabels, points, area) {
  const extent = extentOf(points);
  return topicLabels.every((l) => {
    const b = labelBox(l.name, l, extent, area);
    return b.cx - b.hw >= -0.5 && b.cx + b.hw <= area.width + 0.5 && b.cy - b.hh >= -0.5 && b.cy + b.hh <= area.height + 0.5;
  });
}

test('words for names: no numbers, links, handles or "#", and the forms of a word share its stem', () => {
  const cases = [
    ['Apple ships 12 phones in 2026 #gadgets', ['apple', 'ships', 'phones', 'gadgets']],
    ['Read https://techpulse-daily.news/chips/x1 and t.me/market_brief/900 or www.example.org now', ['read']],
    ['Sponsor: @techpulse_ads, contact sales@example.org', ['sponsor', 'contact']],
    ['4K 120Hz display, 3nm chip', ['display', 'chip']],
    ['Регуляторы против Apple: каждый день новый иск', ['регуляторы', 'apple', 'иск']],
  ];
  for (const [text, want] of cases) assert.deepEqual(nameWords(text).map((w) => w.surface), want, text);
  const stems = (text) => new Set(nameWords(text).map((w) => w.stem));
  assert.equal(stems('нейросеть нейросети нейросетей нейросетью').size, 1);
  assert.equal(stems('announce announced announcement').size, 0, '"announce" is an English stop word, and so are its forms');
  assert.equal(stems('launch launches launched launching').size, 1);
  assert.deepEqual(stems('biggest largest bigger against каждый каждому'), new Set(), 'stop words and their forms');
});

test('a cluster is named by its stems, shown in their most frequent form; names never repeat', () => {
  const texts = [
    'Нейросети пишут код. Ракета на орбите',
    'Нейросети рисуют, ракета взлетела',
    'Нейросеть учится; ракету собрали',
    'Новые нейросетей обзор, ракеты летят',
    'Launch window for the rocket',
    'Rocket launch delayed',
    'The rocket launches at dawn',
  ];
  const labels = [0, 0, 0, 0, 1, 1, 1];
  assert.deepEqual(distinctiveNames(texts, labels, 2), ['Нейросети / ракета', 'Launch / rocket']);

  // Three clusters of the same posts: each gets a name of its own made of
  // their words, not "Тема N".
  const same = themedPosts('space', 'en', 30, { seed: 3 }).map((p) => p.text);
  const names = distinctiveNames([...same, ...same, ...same], [...same.map(() => 0), ...same.map(() => 1), ...same.map(() => 2)], 3);
  assert.equal(new Set(names.map((n) => wordsOf(n).sort().join(' '))).size, 3, names.join(', '));
  for (const n of names) assert.doesNotMatch(n, /^Тема/);

  // The chat model's names are kept; a repeated one gets a word of its own cluster.
  const chat = distinctNames(['Космос', 'Космос', 'Еда'], ['ракета орбита', 'ракета орбита', 'ракета телескоп', 'суп'], [0, 0, 1, 2]);
  assert.deepEqual(chat, ['Космос', 'Космос / телескоп', 'Еда']);
  // A cluster with no word of its own left falls back on its number, even where a given name reads so.
  assert.deepEqual(distinctNames(['Тема 3', 'Еда', 'Еда'], ['суп', 'суп', 'суп', '123'], [0, 0, 1, 2]), ['Тема 3', 'Еда', 'Тема 3 (2)']);
});

test('a map of two languages names its topics with real words, each name once, labels clear of each other', async (t) => {
  const archive = new FixtureArchive(simulatedPosts(['techpulse_daily', 'tehnoblog_ru', 'kulinariya_doma', 'market_brief'], 160));
  const atlas = createAtlas({ archive, cacheFile: path.join(tempDir('atlas-topics'), 'engine.db') });
  t.after(() => atlas.shutdown());
  const map = await atlas.execute('content_atlas', { handles: ['@techpulse_daily', '@tehnoblog_ru', '@kulinariya_doma', '@market_brief'] }, {});
  const names = map.topicLabels.map((l) => l.name);
  assert.ok(names.length >= 6, names.join(', '));
  assert.equal(new Set(names).size, names.length, `distinct: ${names.join(', ')}`);
  for (const name of names) {
    assert.doesNotMatch(name, /^Тема \d/);
    for (const w of wordsOf(name)) {
      assert.ok(!STOP.has(w), `"${w}" of "${name}" is a stop word`);
      assert.ok(!['каждый', 'against', 'biggest'].includes(w), name);
      assert.doesNotMatch(w, /\d/, name);
    }
  }
  for (const area of [MIN_MAP_AREA, { width: 1280, height: 768 }]) {
    assert.deepEqual(overlapping(map.topicLabels, map.points, area), [], `${area.width}×${area.height}`);
    assert.deepEqual(covered(map.topicLabels, map.centroids, map.points, area), [], `${area.width}×${area.height}`);
    assert.ok(inside(map.topicLabels, map.points, area));
  }
  for (const profile of Object.values(map.channelTopics)) for (const topic of profile) assert.ok(names.includes(topic.name));
});

test('labels: at the densest point of their cluster, and a crowd of them moved apart within the map', () => {
  // A tight group and a loose tail whose median lies between them.
  const cluster = [
    ...Array.from({ length: 12 }, (_, i) => ({ x: 1 + (i % 4) * 0.01, y: 1 + Math.floor(i / 4) * 0.01 })),
    ...Array.from({ length: 11 }, (_, i) => ({ x: 3 + i, y: 6 + i * 0.3 })),
  ];
  const extent = extentOf([...cluster, { x: 0, y: 0 }, { x: 14, y: 10 }]);
  const dense = densestPoint(cluster, extent);
  assert.ok(dense.x < 1.05 && dense.y < 1.05, JSON.stringify(dense));
  assert.ok(cluster.some((p) => p.x === dense.x && p.y === dense.y), 'the label sits on a point of its cluster');

  // 24 labels whose points nearly coincide, one alone in a corner and one
  // where the search box is drawn.
  const points = [{ x: 0, y: 0 }, { x: 100, y: 100 }];
  const crowd = Array.from({ length: 24 }, (_, i) => ({ name: `Topic number ${i} / words`, at: { x: 50 + (i % 3) * 0.2, y: 50 + (i % 2) * 0.2 } }));
  const labels = [{ name: 'Alone / corner', at: { x: 2, y: 98 } }, ...crowd, { name: 'Under / the search box', at: { x: 50, y: 99 } }];
  const centroids = [{ x: 50, y: 47, channel: '@a_channel_marker' }];
  const placed = placeLabels(labels, extentOf(points), pageOverlays(centroids, extentOf(points)));
  const topicLabels = labels.map((l, i) => ({ name: l.name, ...placed[i] }));
  assert.deepEqual(overlapping(topicLabels, points, MIN_MAP_AREA), []);
  assert.deepEqual(covered(topicLabels, centroids, points, MIN_MAP_AREA), []);
  assert.ok(inside(topicLabels, points, MIN_MAP_AREA));
  assert.ok(placed.at(-1).y < 99, 'the label under the search box is moved up');
  assert.deepEqual(placed[0], { x: 2, y: 98 }, 'a label with room stays on its point');
  const far = Math.max(...placed.slice(1, -1).map((p) => Math.hypot(p.x - 50, p.y - 50)));
  assert.ok(far < 30, `the crowd stays near its points (${far})`);
});

test('maps and topics kept by an earlier way of naming are made again', async (t) => {
  const handles = ['@space_en', '@eda_ru'];
  const archive = new FixtureArchive({ '@space_en': themedPosts('space', 'en', 30, { seed: 1 }), '@eda_ru': themedPosts('cooking', 'ru', 30, { seed: 2 }) });
  const file = path.join(tempDir('atlas-format'), 'engine.db');
  const old = new AtlasCache(file);
  const version = JSON.stringify(archive.version(handles));
  const stale = { status: 'success', mode: 'local', channels: handles, points: [], topicLabels: [{ x: 0, y: 0, name: 'Space / against' }], centroids: [], channelTopics: {} };
  old.putMap(`${LOCAL_MODEL}|${handles.join(',')}`, version, stale);
  old.putMap(`topics|${LOCAL_MODEL}|${handles.join(',')}`, version, { names: ['Space / against'], result: { mode: 'local', channelTopics: { '@space_en': [{ id: 't0', name: 'Space / against', weight: 1 }] } } });
  old.close();
  const atlas = createAtlas({ archive, cacheFile: file });
  t.after(() => atlas.shutdown());
  const topics = await atlas.execute('content_topics', { handles }, {});
  assert.notEqual(topics.profiles['@space_en'][0].name, 'Space / against');
  const map = await atlas.execute('content_atlas', { handles }, {});
  assert.equal(map.points.length, 60);
  assert.ok(!map.topicLabels.some((l) => l.name === 'Space / against'));
});

test('with a verified key the chat model names the topics, once each', async (t) => {
  const provider = await fakeAiProvider();
  t.after(() => provider.close());
  // Finance in two languages: the fake chat model calls both clusters "Инвестиции".
  const archive = new FixtureArchive({
    '@space_en': themedPosts('space', 'en', 40, { seed: 1 }),
    '@kuhnya_ru': themedPosts('cooking', 'ru', 40, { seed: 2 }),
    '@dengi': [...themedPosts('finance', 'ru', 40, { seed: 3 }), ...themedPosts('finance', 'en', 40, { seed: 4, firstId: 100 })],
  });
  const atlas = createAtlas({ archive, cacheFile: path.join(tempDir('atlas-chat'), 'engine.db'), aiConfig: async () => provider.config });
  t.after(() => atlas.shutdown());
  const map = await atlas.execute('content_atlas', { handles: ['@space_en', '@kuhnya_ru', '@dengi'] }, {});
  const names = map.topicLabels.map((l) => l.name);
  assert.equal(new Set(names).size, names.length, names.join(', '));
  assert.ok(names.includes('Космос') && names.includes('Кулинария'), names.join(', '));
  const finance = names.filter((n) => n.startsWith('Инвестиции'));
  assert.ok(finance.length >= 2 && finance.includes('Инвестиции'), names.join(', '));
  for (const n of finance.filter((x) => x !== 'Инвестиции')) assert.match(n, /^Инвестиции \/ \p{L}+$/u);
});
