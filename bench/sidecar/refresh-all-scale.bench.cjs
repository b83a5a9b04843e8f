'use strict';
// Refresh of 100 channels through the request budget: "refresh all" on the
// Telegram backend over the project's stub (its per-minute limits as the
// budget test has them), from the command to the cycle's last notice, against
// the least time the budget allows for what the cycle sends (each family's
// requests past its bucket at its refill rate). The engine's clock runs ten
// times faster than the wall clock (the stub's minute is six real seconds);
// times are printed on the engine's clock. Target: at most 1.2 x.
const os = require('node:os');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('../../sidecar/testkit/engine.cjs');
const { STUB_LIMITS, world, tgEngine, stubState, calls, signIn, numberedChannels, patiently } = require('../../sidecar/testkit/telegram-world.cjs');
const { BUDGETS } = require('../../sidecar/dist/lib/telegram/budget.cjs');

const CHANNELS = 100;
const SCALE = 0.1;

/** Least engine-clock ms for `needs` requests per family, starting from full buckets. */
function leastMs(needs) {
  let ms = 0;
  for (const [family, n] of Object.entries(needs)) {
    const b = BUDGETS[family];
    ms = Math.max(ms, (Math.max(0, n - b.burst) / b.perMinute) * 60_000);
  }
  return ms;
}

async function main() {
  const dir = tempDir('bench-refresh-all');
  const names = Object.keys(numberedChannels(CHANNELS));
  // A user who has refreshed each channel before: all resolved, all archived.
  let engine = tgEngine(dir, world({ channels: numberedChannels(CHANNELS), limits: STUB_LIMITS }));
  try {
    await signIn(engine);
    for (const name of names) await patiently(engine, 'refresh_channel', { username: name, since_id: 1 });
  } finally {
    await engine.close();
  }
  engine = tgEngine(dir, null, { KORVANE_TG_STUB_TIME_SCALE: String(SCALE) });
  try {
    // Let the buckets fill as after a while of rest, then one command to warm the client up.
    await new Promise((r) => setTimeout(r, 3000));
    await engine.command('auth_status');
    await new Promise((r) => setTimeout(r, 3000));
    const before = { full: calls(dir, 'channels.getFullChannel'), history: calls(dir, 'messages.getHistory') + calls(dir, 'channels.getMessages'), resolve: calls(dir, 'contacts.resolveUsername'), floods: stubState(dir).floods || 0 };
    const started = process.hrtime.bigint();
    await engine.command('refresh_all', { handles: names.map((n) => `@${n}`) });
    await engine.until(() => engine.notices('refresh_cycle_complete').length > 0, 600_000);
    const measured = Number(process.hrtime.bigint() - started) / 1e6 / SCALE;
    const [end] = engine.notices('refresh_cycle_complete');
    if (end.failed) throw new Error(`${end.failed} refreshes failed`);
    const sent = {
      full: calls(dir, 'channels.getFullChannel') - before.full,
      history: calls(dir, 'messages.getHistory') + calls(dir, 'channels.getMessages') - before.history,
      resolve: calls(dir, 'contacts.resolveUsername') - before.resolve,
    };
    const floods = (stubState(dir).floods || 0) - before.floods;
    const least = leastMs(sent);
    console.log(`sent: ${sent.full} full channel, ${sent.history} history, ${sent.resolve} resolve; FLOOD_WAIT answers: ${floods}`);
    console.log(`least time the budget allows: ${(least / 1000).toFixed(1)} s; measured: ${(measured / 1000).toFixed(1)} s (engine clock)`);
    console.log(`refresh-all 100 channels vs budget least time: ${(measured / least).toFixed(3)} (target <= 1.2)`);
  } finally {
    await engine.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
