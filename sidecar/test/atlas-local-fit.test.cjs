'use strict';
// The keyless model above its sample size: fitted on a sample, every post
// folded into it, the same vectors whatever run makes them, and posts archived
// later folded into the kept model instead of fitting it again. The threshold
// is lowered so the archive stays small.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { createAtlas } = require('../dist/lib/atlas/index.cjs');
const { VectorIndexes, LOCAL_MODEL } = require('../dist/lib/atlas/vectors.cjs');
const { MathWorker } = require('../dist/lib/atlas/worker.cjs');
const { embedLocal } = require('../dist/lib/atlas/local_model.cjs');
const { FixtureArchive, themedPosts } = require('../testkit/archive_fixture.cjs');
const { tempDir } = require('../testkit/engine.cjs');

const FIT_ABOVE = 50;
const HANDLES = ['@space_en', '@kuhnya_ru', '@dengi'];
const LOCAL = { mode: 'local', model: LOCAL_MODEL, provider: null, chat: false };

function fixture() {
  return new FixtureArchive({
    '@space_en': themedPosts('space', 'en', 40, { seed: 1 }),
    '@kuhnya_ru': [...themedPosts('cooking', 'ru', 40, { seed: 2 }), { raw_id: 500, text: '   ', views: 3 }],
    '@dengi': [...themedPosts('finance', 'ru', 20, { seed: 3 }), ...themedPosts('finance', 'en', 20, { seed: 4, firstId: 100 })],
  });
}

/** Vector indexes over `archive` whose worker counts the fits it is asked for. */
function indexes(t, archive) {
  const worker = new MathWorker({ idleMs: 50 });
  t.after(() => worker.stop());
  const fits = [];
  const fit = worker.fit.bind(worker);
  worker.fit = (texts, options) => {
    fits.push({ texts: texts.length, fitted: options.fitRows ? options.fitRows.length : texts.length });
    return fit(texts, options);
  };
  return { vi: new VectorIndexes({ archive, cache: () => null, worker, fitAbove: FIT_ABOVE }), fits };
}

function rowOf(index, i) {
  return Array.from(index.vectors.subarray(i * index.dims, (i + 1) * index.dims));
}

function assertUnitRows(index) {
  assert.equal(index.vectors.length, index.posts.length * index.dims);
  for (let i = 0; i < index.posts.length; i++) {
    const norm = Math.hypot(...rowOf(index, i));
    assert.ok(Math.abs(norm - 1) < 1e-4, `post ${index.posts[i].handle}|${index.posts[i].raw_id} has norm ${norm}`);
  }
}

test('above the sample size every post gets a unit vector from a model fitted on the sample, the same in every run', async (t) => {
  const a = indexes(t, fixture());
  const first = await a.vi.index(HANDLES, LOCAL, () => {});
  assert.equal(first.posts.length, 120, 'the blank post has no vector');
  assert.deepEqual(a.fits, [{ texts: 120, fitted: FIT_ABOVE }]);
  assert.ok(first.dims > 0);
  assertUnitRows(first);
  // A post's vector is its text folded into the model, as a query's is.
  for (const i of [0, 57, 119]) {
    const folded = Array.from(embedLocal(first.localModel, first.posts[i].text));
    rowOf(first, i).forEach((x, c) => assert.ok(Math.abs(x - folded[c]) < 1e-5, `row ${i} dim ${c}`));
  }

  const b = indexes(t, fixture());
  const again = await b.vi.index(HANDLES, LOCAL, () => {});
  assert.deepEqual(again.posts.map((p) => `${p.handle}|${p.raw_id}`), first.posts.map((p) => `${p.handle}|${p.raw_id}`));
  assert.deepEqual(Array.from(again.vectors), Array.from(first.vectors));
});

test('posts archived later are folded into the kept model; past the growth limit, or with an edited text, the model is fitted again or the post folded anew', async (t) => {
  const archive = fixture();
  const a = indexes(t, archive);
  const before = await a.vi.index(HANDLES, LOCAL, () => {});
  const old = new Map(before.posts.map((p, i) => [`${p.handle}|${p.raw_id}`, rowOf(before, i)]));

  archive.add('@space_en', themedPosts('space', 'en', 20, { seed: 9, firstId: 1000 }));
  archive.add('@dengi', [{ raw_id: 1, text: 'ракета запуск орбита спутник' }]);
  const grown = await a.vi.index(HANDLES, LOCAL, () => {});
  assert.equal(a.fits.length, 1, 'no second fit');
  assert.equal(grown.posts.length, 140);
  assertUnitRows(grown);
  grown.posts.forEach((p, i) => {
    const key = `${p.handle}|${p.raw_id}`;
    if (p.raw_id >= 1000 || key === '@dengi|1') {
      const folded = Array.from(embedLocal(before.localModel, p.text));
      rowOf(grown, i).forEach((x, c) => assert.ok(Math.abs(x - folded[c]) < 1e-5, `${key} dim ${c}`));
    } else {
      assert.deepEqual(rowOf(grown, i), old.get(key), key);
    }
  });

  archive.add('@kuhnya_ru', themedPosts('cooking', 'ru', 60, { seed: 10, firstId: 2000 }));
  const refitted = await a.vi.index(HANDLES, LOCAL, () => {});
  assert.deepEqual(a.fits.at(-1), { texts: 200, fitted: FIT_ABOVE }, '200 posts are more than 1.5 × 120: fitted again');
  assertUnitRows(refitted);
});

test('search with the model fitted on a sample finds what it finds with the model fitted on every post', async (t) => {
  const service = (archive) => {
    const s = createAtlas({ archive, cacheFile: path.join(tempDir('atlas-fit'), 'engine.db'), fitAbove: FIT_ABOVE });
    t.after(() => s.shutdown());
    return (args) => s.execute('content_search', args, { notify() {} });
  };
  const run = service(fixture());
  const r = await run({ query: 'дивиденды и облигации', k: 250, handles: HANDLES });
  assert.equal(r.channels[0].handle, '@dengi');
  assert.equal(r.posts[0].handle, '@dengi');
  assert.match(r.posts[0].text, /дивиденды|облигации/);

  // No post has "ракеты": only the trigrams carried by the vectors meet "ракета".
  const forms = await service(new FixtureArchive({ '@kosmos': themedPosts('space', 'ru', 30, { seed: 5 }), '@eda_doma': themedPosts('cooking', 'ru', 30, { seed: 6 }) }))({
    query: 'ракеты',
    k: 10,
    handles: ['@kosmos', '@eda_doma'],
  });
  assert.ok(forms.matches.length > 0);
  assert.ok(forms.matches.every((m) => m.handle === '@kosmos'), JSON.stringify(forms.matches));
});
