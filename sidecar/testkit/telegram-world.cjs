'use strict';
// The Telegram tests' world: engines on the telegram backend whose Telegram is
// the stub (telegram-stub.cjs, preloaded) with its state in `dir`.
const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');
const { Engine, API } = require('./engine.cjs');

const STUB = path.join(__dirname, 'telegram-stub.cjs');
const PHONE = '15550001111';
const PHONE_2FA = '15550002227';
const PASSWORD = 'correct horse battery';

/** A fake Telegram with two accounts and three channels; `over` replaces fields. */
function world(over = {}) {
  return {
    code: '24680',
    accounts: {
      [PHONE]: { id: 101, first: 'Ann', last: 'Lee' },
      [PHONE_2FA]: { id: 102, first: 'Bo', last: 'Kim', password: PASSWORD, hint: 'horse' },
    },
    channels: {
      rocket_news: { id: 5001, title: 'Rocket News', about: 'Rockets', subs: 12345, posts: 450, pinned: 120 },
      admin_room: { id: 5002, title: 'Admin Room', about: 'Ours', subs: 77, posts: 30, stats: true },
      closed_club: { id: 5003, title: 'Closed', about: '', subs: 5, posts: 3, private: true },
    },
    keys: {},
    qr: { phone: PHONE, dc: 4, scanAfterMs: 300 },
    flood: [],
    ...over,
  };
}

/** An engine on the telegram backend whose Telegram is the stub world in `dir` (written first when given). */
function tgEngine(dir, state, env = {}) {
  if (state) fs.writeFileSync(path.join(dir, 'tg-stub.json'), JSON.stringify(state));
  const engine = new Engine({ appDir: dir, env: { KORVANE_ENGINE_BACKEND: 'telegram', KORVANE_TG_QR_POLL_MS: '2000', ...env }, preload: [STUB] });
  // Loading the library and the password proof's key stretching take seconds
  // on a busy machine: commands get a minute.
  engine.command = async (command, args = {}) => {
    const r = await engine.request({ op: 'telethon', command, args: { ...API, ...args } }, 60000);
    if (!r.ok) throw new Error(r.error);
    return r.result;
  };
  return engine;
}

const stubState = (dir) => JSON.parse(fs.readFileSync(path.join(dir, 'tg-stub.json'), 'utf8'));
function editStub(dir, change) {
  const s = stubState(dir);
  change(s);
  fs.writeFileSync(path.join(dir, 'tg-stub.json.test'), JSON.stringify(s));
  fs.renameSync(path.join(dir, 'tg-stub.json.test'), path.join(dir, 'tg-stub.json'));
}
/** Calls of `method` the stub answered so far. */
const calls = (dir, method) => (stubState(dir).calls || {})[method] || 0;

/** The engine's record of the sign-in (engine_state), or null. */
function sessionRecord(dir) {
  const db = new Database(path.join(dir, 'engine.db'), { readonly: true });
  try {
    const v = db.prepare("SELECT value FROM engine_state WHERE key = 'telegram.session'").pluck().get();
    return v === undefined ? null : JSON.parse(v);
  } finally {
    db.close();
  }
}

async function signIn(engine, phone = PHONE, code = '24680') {
  await engine.command('auth_start', { phone: `+${phone}` });
  return engine.command('auth_code', { phone: `+${phone}`, code, password: null });
}

// Telegram-like limits for the stub: FLOOD_WAIT past these counts per method
// and minute (engine clock).
const STUB_LIMITS = {
  'contacts.resolveUsername': [8, 60_000],
  'channels.getFullChannel': [45, 60_000],
  'messages.getHistory': [150, 60_000],
  'channels.getMessages': [150, 60_000],
  'upload.getFile': [300, 60_000],
};

/** `n` public channels chan_000, chan_001, … of 12 posts each, for the stub's world. */
function numberedChannels(n) {
  const out = {};
  for (let i = 0; i < n; i++) out[`chan_${String(i).padStart(3, '0')}`] = { id: 6000 + i, title: `Channel ${i}`, about: '', subs: 100 + i, posts: 12 };
  return out;
}

/** A command as the page sends it after a FLOOD_WAIT: again after the wait (the engine clock runs 1000 times faster). */
async function patiently(engine, command, args) {
  for (;;) {
    try {
      return await engine.command(command, args);
    } catch (err) {
      const m = /^FLOOD_WAIT_(\d+)/.exec(err.message);
      if (!m) throw err;
      await new Promise((r) => setTimeout(r, Number(m[1])));
    }
  }
}

module.exports = { STUB, PHONE, PHONE_2FA, PASSWORD, STUB_LIMITS, world, tgEngine, stubState, editStub, calls, sessionRecord, signIn, numberedChannels, patiently };
