'use strict';
// Store speed: a durable set and a get of a 500-post cache value (~300 KB),
// each from request line to reply line, and 1,000 pipelined small reads
// through the engine process. Each figure is
// printed beside a reference measured here, in the same run, on the same disk:
// a plain file write + fsync of the same bytes, and a plain file read.
// Targets: set median <= 5 ms, get median <= 2 ms, 1,000 reads <= 50 ms.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Store } = require('../../sidecar/lib/store.cjs');
const { Host } = require('../../sidecar/lib/protocol.cjs');
const { World } = require('../../sidecar/lib/sim/world.cjs');
const { Engine } = require('../../sidecar/testkit/engine.cjs');

const RUNS = 60;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};
const time = (fn) => {
  const t = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - t) / 1e6;
};

/** A post cache shaped like the page's: 500 post records of a busy channel. */
function postCache() {
  const now = Date.parse('2026-12-01T12:00:00Z');
  const ch = new World('bench').channel('techpulse_daily');
  const n = ch.count(now);
  const posts = [];
  for (let i = n - 1; posts.length < 500; i--) {
    const p = ch.post(i, now);
    const er = p.views ? ((p.reactions / p.views) * 100).toFixed(1) : '0';
    const sr = p.views ? ((p.forwards / p.views) * 100).toFixed(2) : '0';
    posts.push({
      id: `p${p.id}`, rawId: p.id, time: '3d ago', date: 'Nov 28', fullDate: p.published_at, text: p.text,
      media: p.has_media ? 'image' : null, mediaPath: p.media_path, views: p.views, viewsDelta: '+0%',
      forwards: p.forwards, reactions: p.reactions, reactionsBreakdown: p.reactions_breakdown, comments: 0, er, sr,
      spark: Array.from({ length: 12 }, (_, k) => Math.round(p.views * Math.log10(1 + (9 * (k + 1)) / 12))),
      pinned: false,
    });
  }
  return { posts, stats: { subscribers_count: 190000, channel_title: 'TechPulse Daily', can_view_stats: false, stats_dc: null }, timestamp: now };
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-store-bench-'));
  const value = postCache();
  const bytes = Buffer.from(JSON.stringify(value));
  // The reference writes bytes of the same size, changed the same way each run.
  const store = new Store(dir);

  const set = [];
  const encode = [];
  const get = [];
  const refWrite = [];
  const refRead = [];
  const refFile = path.join(dir, 'reference.json');
  // The engine's own request handling, from the line the shell writes to the
  // reply line, with the reply handed to a sink instead of the pipe.
  let replies = 0;
  const host = new Host({ store, backend: { has: () => false }, write: () => replies++, log: () => {} });
  for (let i = 0; i < RUNS; i++) {
    // Every write of a cache carries new counters and a new time stamp.
    value.timestamp += 1;
    for (const p of value.posts) p.views += 1 + (i % 7);
    const line = JSON.stringify({ id: 2 * i + 1, key: 'scan:@techpulse_daily', op: 'store_set', value });
    set.push(time(() => host.handleLine(line)));
    encode.push(time(() => Buffer.from(JSON.stringify(value))));
    refWrite.push(
      time(() => {
        const fd = fs.openSync(refFile, 'w');
        bytes[i % bytes.length] ^= 1;
        fs.writeSync(fd, bytes);
        fs.fsyncSync(fd);
        fs.closeSync(fd);
      }),
    );
  }
  // Reads in a loop of their own, so they do not pay for the garbage the writes leave.
  for (let i = 0; i < RUNS; i++) {
    get.push(time(() => host.handleLine(`{"id":${2 * i + 2},"key":"scan:@techpulse_daily","op":"store_get"}`)));
    refRead.push(time(() => fs.readFileSync(refFile)));
  }
  store.close();
  if (replies !== 2 * RUNS) throw new Error(`expected ${2 * RUNS} replies, got ${replies}`);

  const engine = new Engine({ appDir: dir });
  await engine.request({ op: 'store_set', key: 'language', value: 'en' });
  const pipelined = [];
  for (let round = 0; round < 5; round++) {
    const first = engine.nextId;
    let batch = '';
    for (let i = 0; i < 1000; i++) batch += JSON.stringify({ id: first + i, op: 'store_get', key: 'language' }) + '\n';
    engine.nextId += 1000;
    const t = process.hrtime.bigint();
    engine.writeRaw(batch);
    await engine.until(() => engine.reply(first + 999));
    pipelined.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  const single = [];
  for (let i = 0; i < 50; i++) {
    const t = process.hrtime.bigint();
    await engine.request({ op: 'store_get', key: 'language' });
    single.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  await engine.close();
  fs.rmSync(dir, { recursive: true, force: true });

  const f = (x) => x.toFixed(2);
  const s = median(set);
  const g = median(get);
  const p = median(pipelined);
  console.log(`value ${(bytes.length / 1024).toFixed(0)} KB, ${RUNS} runs; pipelined rounds ${pipelined.map(f).join(', ')} ms`);
  console.log(
    `store set median ${f(s)} ms (target <=5; re-encoding the value alone would take ${f(median(encode))} ms; fsync'd file write ${f(median(refWrite))} ms, x${f(s / median(refWrite))}) | ` +
      `get median ${f(g)} ms (target <=2; file read ${f(median(refRead))} ms, x${f(g / median(refRead))}) | ` +
      `1000 pipelined reads ${f(p)} ms (target <=50; 1000 x one round trip ${f(median(single) * 1000)} ms, x${f(p / (median(single) * 1000))})`,
  );
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
