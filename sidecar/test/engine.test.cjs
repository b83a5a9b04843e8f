'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { ENGINE_COMMANDS: table } = require('../dist/shared/contract.js');
const { createEngine } = require('../dist/lib/engine.cjs');
const { FAST_ENV, tempDir } = require('../testkit/engine.cjs');

// The page sends what the contract's command table lists; the engine must answer exactly
// that set, with either backend.
for (const backend of ['sim', 'telegram']) {
  test(`the ${backend} engine answers exactly the commands of the shared table`, () => {
    const store = { getState: async () => null, setState: async () => {} };
    const engine = createEngine({
      env: { ...FAST_ENV, KORVANE_ENGINE_BACKEND: backend },
      store,
      appDir: tempDir('router'),
      mediaDir: tempDir('router-media'),
      log: () => {},
      notify: () => {},
    });
    try {
      const answered = engine.commands;
      assert.deepEqual(answered.filter((c) => !Object.hasOwn(table, c)), [], 'answered but missing from the command table');
      assert.deepEqual(Object.keys(table).filter((c) => !answered.includes(c) || !engine.has(c)), [], 'in the command table but unanswered');
      for (const c of answered) assert.ok(engine.has(c), c);
      assert.equal(engine.has('no_such_command'), false);
    } finally {
      engine.shutdown();
    }
  });
}

// The backend checks what the table says, before anything else: credentials
// first, then the session. Arguments are left out, so a command that passes
// both checks fails on its own arguments or answers, never with these texts.
test('the simulated backend asks for credentials and a session exactly where the table does', async () => {
  const { needsCredentials, needsSession } = require('../dist/shared/contract.js');
  const { makeSim } = require('../testkit/engine.cjs');
  const s = makeSim();
  const outcome = (p) =>
    p.then(
      () => 'answered',
      (e) => (/^API_ID_INVALID/.test(e.message) ? 'credentials' : /^AUTH_KEY_UNREGISTERED/.test(e.message) ? 'session' : 'answered'),
    );
  try {
    for (const command of s.sim.commands) {
      assert.equal(await outcome(s.sim.execute(command, {}, { notify() {} })), needsCredentials(command) ? 'credentials' : 'answered', `${command} without credentials`);
      assert.equal(await outcome(s.run(command)), needsSession(command) ? 'session' : 'answered', `${command} signed out`);
    }
  } finally {
    await s.close();
  }
});
