'use strict';
// Writes the engine.db fixtures of sidecar/test/fixtures/db/ (gzip) with the code of
// each layout the engine has shipped, taken from git history, so that the
// migration test reads databases exactly as those versions left them.
// Run from the repository: node sidecar/testkit/db/build-fixtures.cjs
// (needs the git history and sidecar/node_modules; not used by the tests).

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const zlib = require('node:zlib');
const C = require('./contents.cjs');

const repo = path.resolve(__dirname, '../../..');
const out = path.join(repo, 'sidecar/test/fixtures/db');

/** Each layout: the commit that wrote it, where its engine modules lived, what it had. */
const LAYOUTS = [
  // The store's first layout: kv WITHOUT ROWID with text values; no archive yet.
  { file: 'kv-without-rowid.db', commit: '7675612', lib: 'sidecar/lib', archive: false, atlas: false },
  // Rowid kv with byte values; posts carried their figures, snapshots named
  // their post by handle and message id with text times; the atlas cache.
  { file: 'wide-archive.db', commit: 'c9cf371', lib: 'sidecar/lib', archive: true, atlas: true },
  // The layout before engine.db had one owner and numbered migrations.
  { file: 'unversioned.db', commit: '3dcdabe', lib: 'sidecar/src/lib', archive: true, atlas: true },
];

function extract(commit, lib) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `korvane-layout-${commit}-`));
  execFileSync('sh', ['-c', `git -C "${repo}" archive ${commit} ${lib} | tar -x -C "${dir}"`]);
  fs.symlinkSync(path.join(repo, 'sidecar/node_modules'), path.join(dir, 'node_modules'));
  return { dir, lib: path.join(dir, lib) };
}

function build({ file, commit, lib, archive, atlas }) {
  const tree = extract(commit, lib);
  const appDir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-fixture-'));
  const { Store } = require(path.join(tree.lib, 'store.cjs'));
  const store = new Store(appDir);
  for (const [k, v] of Object.entries(C.KEYS)) store.set(k, v);
  for (const [k, v] of Object.entries(C.STATE)) store.setState(k, v);
  if (archive) {
    let now = C.T0;
    const { Archive } = require(path.join(tree.lib, 'archive.cjs'));
    const a = new Archive(appDir, { now: () => now });
    a.record(C.HANDLE, { channel: { name: 'TechPulse Daily', subs: C.SUBS[0] }, posts: C.POSTS_FIRST });
    now = C.T1;
    a.record(C.HANDLE, { channel: { name: 'TechPulse Daily', subs: C.SUBS[1] }, posts: C.POSTS_SECOND });
    a.close();
  }
  if (atlas) {
    const { AtlasCache, textHash } = require(path.join(tree.lib, 'atlas/cache.cjs'));
    const cache = new AtlasCache(path.join(appDir, 'engine.db'));
    for (const v of C.VECTORS) cache.putVectors(v.model, [{ hash: textHash(v.text), vec: new Float32Array(v.vec) }]);
    cache.putMap(C.MAP.key, C.MAP.version, C.MAP.result);
    cache.syncFts(C.HANDLE, 'v1', () => C.POSTS_FIRST);
    cache.close();
  }
  store.close();
  for (const extra of ['engine.db-wal', 'engine.db-shm']) {
    if (fs.existsSync(path.join(appDir, extra))) throw new Error(`${file}: ${extra} left behind`);
  }
  // Kept compressed: most of a database with 16 KB pages is empty space.
  fs.mkdirSync(out, { recursive: true });
  const bytes = fs.readFileSync(path.join(appDir, 'engine.db'));
  fs.writeFileSync(path.join(out, `${file}.gz`), zlib.gzipSync(bytes, { level: 9 }));
  console.log(`${file}.gz: written by ${commit} (${bytes.length} bytes)`);
  fs.rmSync(tree.dir, { recursive: true, force: true });
  fs.rmSync(appDir, { recursive: true, force: true });
}

for (const layout of LAYOUTS) build(layout);
