'use strict';
// How the engine process ends when not by the end of its input: signals and a
// vanished reader of its standard error.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Engine } = require('../testkit/engine.cjs');
const { freePort } = require('../testkit/inprocess.cjs');

/** Resolves with the engine's exit, or fails after `ms`. */
function exitWithin(engine, ms) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => {
      engine.child.kill('SIGKILL');
      reject(new Error(`the engine did not exit within ${ms} ms`));
    }, ms);
  });
  return Promise.race([engine.exited, late]).finally(() => clearTimeout(timer));
}

/** An engine with its agent API on, and the path of its discovery file. */
async function engineWithApi() {
  const engine = new Engine();
  await engine.command('local_api_configure', { enabled: true, port: await freePort() }, false);
  const file = path.join(engine.appDir, 'agent-api.json');
  assert.equal(JSON.parse(fs.readFileSync(file, 'utf8')).pid, engine.child.pid);
  return { engine, file };
}

test('SIGTERM and SIGINT end the engine in order: discovery file removed, exit 0', async () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    const { engine, file } = await engineWithApi();
    engine.child.kill(signal);
    assert.deepEqual(await exitWithin(engine, 5000), { code: 0, signal: null }, signal);
    assert.equal(fs.existsSync(file), false, `${signal}: discovery file gone`);
    assert.match(engine.stderr, new RegExp(`${signal}: shutting down`));
  }
});

test('an engine whose standard error is closed exits instead of spinning on its own log', async () => {
  const { engine, file } = await engineWithApi();
  engine.child.stderr.destroy();
  // Moving the API logs a line: the first write to the closed pipe.
  engine.send({ op: 'telethon', command: 'local_api_configure', args: { enabled: true, port: await freePort() } });
  const exit = await exitWithin(engine, 5000);
  assert.equal(exit.signal, null);
  assert.equal(fs.existsSync(file), false, 'discovery file gone');
});
