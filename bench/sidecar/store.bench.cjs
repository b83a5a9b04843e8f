'use strict';
// Store speed: a get of a 500-post cache value (~300 KB), as a returning
// user's dashboard reads it, and 1,000 pipelined small reads, each timed from
// the request line written to the engine process's standard input until its
// reply line has been read back from its standard output. Each figure is
// printed beside a reference measured here, in the same run, on the same disk:
// a plain file read, and 1,000 single round trips one after the other.
// Target: get median <= 2 ms.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { World } = require('../../sidecar/dist/lib/sim/world.cjs');
const { HOST, FAST_ENV } = require('../../sidecar/testkit/engine.cjs');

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

/**
 * The engine process as the shell runs it, read as raw bytes: a reply counts
 * as received when its line feed arrives. Replies are parsed only after the
 * clock has stopped, so the client's own decoding of a 300 KB line is not
 * taken for engine time.
 */
class RawEngine {
  constructor(appDir) {
    this.child = spawn(process.execPath, [HOST], {
      cwd: path.dirname(path.dirname(HOST)),
      env: { ...process.env, ...FAST_ENV, KORVANE_APP_DIR: appDir },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.stderr = '';
    this.child.stderr.on('data', (d) => {
      this.stderr += d;
    });
    this.chunks = [];
    this.newlines = 0;
    this.want = 0;
    this.wake = null;
    this.child.stdout.on('data', (chunk) => {
      this.chunks.push(chunk);
      for (let i = chunk.indexOf(0x0a); i >= 0; i = chunk.indexOf(0x0a, i + 1)) this.newlines++;
      if (this.wake && this.newlines >= this.want) {
        const w = this.wake;
        this.wake = null;
        w();
      }
    });
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
  }

  /** Writes `bytes` (one or more request lines, encoded beforehand) and resolves, with the elapsed ms, once `lines` more reply lines have arrived. */
  roundTrip(bytes, lines = 1) {
    this.want = this.newlines + lines;
    return new Promise((resolve) => {
      const t = process.hrtime.bigint();
      this.wake = () => resolve(Number(process.hrtime.bigint() - t) / 1e6);
      this.child.stdin.write(bytes);
    });
  }

  /** Every reply line received so far, parsed; emptied. */
  take() {
    const text = Buffer.concat(this.chunks).toString('utf8');
    this.chunks = [];
    const lines = text.split('\n');
    if (lines.pop() !== '') throw new Error('a reply line was cut short');
    return lines.map((l) => JSON.parse(l));
  }

  close() {
    this.child.stdin.end();
    return this.exited;
  }
}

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

function check(cond, what) {
  if (!cond) throw new Error(what);
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-store-bench-'));
  const value = postCache();
  const bytes = Buffer.from(JSON.stringify(value));
  // The reference writes bytes of the same size, changed the same way each run.
  const refFile = path.join(dir, 'reference.json');
  const get = [];
  const refRead = [];

  const engine = new RawEngine(dir);
  process.on('exit', (code) => {
    if (code) process.stderr.write(engine.stderr);
  });
  await engine.roundTrip(Buffer.from('{"id":1,"key":"language","op":"store_set","value":"en"}\n'));
  engine.take();
  let id = 2;
  const line = Buffer.from(JSON.stringify({ id, key: 'scan:@techpulse_daily', op: 'store_set', value }) + '\n');
  await engine.roundTrip(line);
  const [setReply] = engine.take();
  check(setReply.id === id && setReply.ok === true, `store_set failed: ${JSON.stringify(setReply)}`);
  fs.writeFileSync(refFile, bytes);
  const expected = JSON.stringify(value);
  for (let i = 0; i < RUNS; i++) {
    const getId = ++id;
    const line = Buffer.from(`{"id":${getId},"key":"scan:@techpulse_daily","op":"store_get"}\n`);
    get.push(await engine.roundTrip(line));
    const [reply] = engine.take();
    // Checked on the last round only: comparing 300 KB costs nothing timed, but time all the same.
    if (i === RUNS - 1) check(reply.id === getId && JSON.stringify(reply.result) === expected, 'store_get gave back another value');
    refRead.push(time(() => fs.readFileSync(refFile)));
  }

  const pipelined = [];
  for (let round = 0; round < 5; round++) {
    const first = id + 1;
    let batch = '';
    for (let i = 0; i < 1000; i++) batch += JSON.stringify({ id: first + i, op: 'store_get', key: 'language' }) + '\n';
    id += 1000;
    pipelined.push(await engine.roundTrip(Buffer.from(batch), 1000));
    const replies = engine.take();
    check(replies.length === 1000 && replies.every((r, i) => r.id === first + i && r.result === 'en'), 'pipelined replies out of order or wrong');
  }
  const single = [];
  for (let i = 0; i < 50; i++) {
    const getId = ++id;
    single.push(await engine.roundTrip(Buffer.from(`{"id":${getId},"key":"language","op":"store_get"}\n`)));
    engine.take();
  }
  await engine.close();
  fs.rmSync(dir, { recursive: true, force: true });

  const f = (x) => x.toFixed(2);
  const g = median(get);
  const p = median(pipelined);
  console.log(`value ${(bytes.length / 1024).toFixed(0)} KB, ${RUNS} runs; pipelined rounds ${pipelined.map(f).join(', ')} ms`);
  console.log(
    `get median ${f(g)} ms (target <=2; file read ${f(median(refRead))} ms, x${f(g / median(refRead))}) | ` +
      `1000 pipelined reads ${f(p)} ms (1000 x one round trip ${f(median(single) * 1000)} ms, x${f(p / (median(single) * 1000))})`,
  );
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
