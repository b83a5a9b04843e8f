'use strict';
// Engine start to its first answer: a signed-in user's session check. The
// engine process is started as the shell starts it (telegram backend, a data
// folder with a saved session) and `auth_status` is written at once; the
// figure is the time from spawn until its reply line arrives. The reference,
// measured in the same run, is a bare `node -e` that loads nothing and writes
// one line. Target: the ratio no more than 10 % above the earlier engine's.

const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { HOST, FAST_ENV, API, tempDir } = require('../../sidecar/testkit/engine.cjs');
const { world, tgEngine, signIn } = require('../../sidecar/testkit/telegram-world.cjs');

const RUNS = 15;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Milliseconds from spawning `args` until the first line on its standard output. */
function firstLine(args, env, input) {
  return new Promise((resolve, reject) => {
    const t = process.hrtime.bigint();
    const child = spawn(process.execPath, args, { cwd: path.dirname(path.dirname(HOST)), env, stdio: ['pipe', 'pipe', 'ignore'] });
    let done = false;
    child.stdout.on('data', (d) => {
      if (done || !d.includes(0x0a)) return;
      done = true;
      const ms = Number(process.hrtime.bigint() - t) / 1e6;
      const line = d.toString().split('\n')[0];
      child.kill();
      resolve({ ms, line });
    });
    child.on('error', reject);
    if (input) child.stdin.write(input);
  });
}

async function main() {
  // A data folder with a signed-in session, made through the stub once.
  const dir = tempDir('bench-start');
  const setup = tgEngine(dir, world());
  await signIn(setup);
  await setup.close();

  const env = { ...process.env, ...FAST_ENV, KORVANE_APP_DIR: dir, KORVANE_ENGINE_BACKEND: 'telegram' };
  const request = `${JSON.stringify({ id: 1, op: 'telethon', command: 'auth_status', args: API })}\n`;
  const engine = [];
  const bare = [];
  for (let i = 0; i < RUNS; i++) {
    bare.push((await firstLine(['-e', "process.stdout.write('ready\\n')"], process.env)).ms);
    const { ms, line } = await firstLine([HOST], env, request);
    const reply = JSON.parse(line);
    if (!reply.ok || reply.result.status !== 'authorized') throw new Error(`unexpected answer: ${line}`);
    engine.push(ms);
  }
  const e = median(engine);
  const b = median(bare);
  console.log(`engine start to auth_status (saved session): median ${e.toFixed(1)} ms`);
  console.log(`bare node -e: median ${b.toFixed(1)} ms`);
  console.log(`ratio engine/bare: ${(e / b).toFixed(2)}`);
  fs.rmSync(dir, { recursive: true, force: true });
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
