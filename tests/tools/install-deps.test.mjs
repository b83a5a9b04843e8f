// What tools/install-deps.sh would install on a machine that has nothing yet,
// for each purpose: a fake dpkg-query reports every package missing.
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/** The Debian packages the script would install for `purpose` on an empty machine with a good Node.js. */
function wouldInstall(purpose) {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-deps-'));
  fs.writeFileSync(path.join(bin, 'dpkg-query'), '#!/bin/sh\nexit 1\n', { mode: 0o755 });
  fs.symlinkSync(process.execPath, path.join(bin, 'node'));
  try {
    const out = spawnSync(path.join(root, 'tools/install-deps.sh'), [purpose, '--dry-run'], {
      encoding: 'utf8',
      env: { ...process.env, PATH: `${bin}:/usr/bin:/bin` },
    });
    assert.equal(out.status, 0, out.stderr);
    const line = out.stdout.split('\n').find((l) => l.startsWith('[deps] would install:'));
    assert.ok(line, out.stdout);
    return line.replace('[deps] would install:', '').trim().split(/\s+/).filter(Boolean);
  } finally {
    fs.rmSync(bin, { recursive: true, force: true });
  }
}

// Packages only tests, benchmarks or the package checks use.
const TEST_ONLY = ['libgtest-dev', 'googletest', 'libbenchmark-dev', 'xvfb', 'xdotool', 'webkit2gtk-driver', 'imagemagick',
  'clang', 'lintian', 'desktop-file-utils', 'appstream', 'postgresql', 'libpq-dev', 'fonts-noto-color-emoji'];
const PACKAGING = ['dpkg-dev', 'fakeroot', 'minisign', 'librsvg2-bin'];

// Each answer runs the Node.js check first, which takes a while: asked once each.
const run = wouldInstall('run');
const pack = wouldInstall('package');
const all = wouldInstall('test');

test('make run installs what building and running need and nothing only tests or packaging use', () => {
  for (const needed of ['build-essential', 'cmake', 'libwebkit2gtk-4.1-dev', 'libsodium-dev', 'python3']) assert.ok(run.includes(needed), needed);
  assert.deepEqual(run.filter((p) => TEST_ONLY.includes(p) || PACKAGING.includes(p)), []);
});

test('make package adds the packaging tools, make test everything', () => {
  assert.deepEqual(pack.filter((p) => !run.includes(p)).sort(), [...PACKAGING].sort());
  for (const p of [...run, ...PACKAGING, ...TEST_ONLY]) assert.ok(all.includes(p), p);
});

test('an unknown purpose is refused', () => {
  const out = spawnSync(path.join(root, 'tools/install-deps.sh'), ['tests'], { encoding: 'utf8' });
  assert.equal(out.status, 2);
  assert.match(out.stderr, /^usage: tools\/install-deps\.sh \[run\|package\|test\] \[--dry-run\]/);
});
