// The Node.js check that runs before anything is installed: a fake `node`
// (and fake apt tools) on the PATH stand in for what a machine has.
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const sidecarLock = JSON.parse(fs.readFileSync(path.join(root, 'sidecar/package-lock.json'), 'utf8'));
const sqliteRange = sidecarLock.packages['node_modules/better-sqlite3'].engines.node;

/** A folder of fake commands; each prints its text, and records that it ran. */
function fakeBin(commands) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-fakebin-'));
  const ran = path.join(dir, 'ran.log');
  for (const [name, output] of Object.entries(commands)) {
    fs.writeFileSync(path.join(dir, name), `#!/bin/sh\necho "${name} $*" >> '${ran}'\ncat <<'OUT'\n${output}\nOUT\n`, { mode: 0o755 });
  }
  return { dir, ran: () => (fs.existsSync(ran) ? fs.readFileSync(ran, 'utf8') : '') };
}

/** Runs a script with only the fake folder and the basic system tools on the PATH. */
function run(script, bin) {
  const sys = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-sysbin-'));
  for (const tool of ['bash', 'sh', 'awk', 'sed', 'sort', 'cat', 'dirname', 'mkdir', 'cmp', 'cp', 'grep', 'id', 'env']) {
    const found = spawnSync('sh', ['-c', `command -v ${tool}`], { encoding: 'utf8' }).stdout.trim();
    if (found && !fs.existsSync(path.join(bin.dir, tool))) fs.symlinkSync(found, path.join(sys, tool));
  }
  return spawnSync(path.join(root, script), [], { encoding: 'utf8', env: { PATH: `${bin.dir}:${sys}`, HOME: os.tmpdir() } });
}

test('the Node.js that will be used is checked against what the lock files declare', () => {
  const cases = [
    // [what the machine has, passes, text the message must hold]
    [{ node: 'v18.19.0' }, false, [`Node.js 18.19.0 (the node on the PATH`, `better-sqlite3 needs Node.js ${sqliteRange}`, 'https://nodejs.org']],
    [{ node: 'v16.20.2' }, false, ['Node.js 16.20.2', 'better-sqlite3 needs Node.js']],
    [{ node: process.version }, true, []],
    // No node on the PATH: Debian's candidate package is what would be installed.
    [{ 'apt-cache': 'nodejs:\n  Installed: (none)\n  Candidate: 18.19.0+dfsg-6~deb12u2' }, false, ["Node.js 18.19.0 (Debian's nodejs package)", 'better-sqlite3 needs Node.js']],
    [{ 'apt-cache': 'nodejs:\n  Installed: (none)\n  Candidate: (none)' }, false, ['none was found']],
  ];
  for (const [commands, passes, texts] of cases) {
    const r = run('tools/check-node.sh', fakeBin(commands));
    assert.equal(r.status === 0, passes, `${JSON.stringify(commands)}: ${r.stderr}`);
    for (const t of texts) assert.ok(r.stderr.includes(t), `${JSON.stringify(commands)} should say "${t}":\n${r.stderr}`);
  }
});

test('install-deps stops at an old Node.js before installing or building anything', () => {
  const bin = fakeBin({ node: 'v18.19.0', npm: '9.2.0', 'apt-get': '', sudo: '', 'dpkg-query': '' });
  const r = run('tools/install-deps.sh', bin);
  assert.notEqual(r.status, 0);
  assert.match(r.stderr, /Node\.js 18\.19\.0 .*too old or not supported/);
  assert.deepEqual(bin.ran().split('\n').filter(Boolean).map((l) => l.split(' ')[0]).filter((c) => c !== 'node'), []);
});
