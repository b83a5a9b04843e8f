'use strict';
// Agent API speed: 1,000 sequential GET /v1/channels/{handle}/posts?limit=100
// over a kept-alive loopback connection (each timed until the whole body has
// been received), against the same 1,000 reads straight from the post archive
// in the same process, on the same database, in the same run.
// Target: the API at most 3 times the direct reads. The ratio is printed last.

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { Archive } = require('../../sidecar/dist/lib/archive.cjs');
const { AgentApi } = require('../../sidecar/dist/lib/services/agent-api.cjs');
const { freePort } = require('../../sidecar/testkit/inprocess.cjs');

const READS = 1000;
const ROUNDS = 5;
const HANDLE = '@bench_channel';
const WORDS = 'launch orbit rocket market design startup signal review update погода новости рынок дизайн'.split(' ');

function seed(archive) {
  const now = Date.now();
  const posts = [];
  for (let id = 1; id <= 3000; id++) {
    let text = '';
    while (text.length < 400) text += `${WORDS[(id * 7 + text.length) % WORDS.length]} `;
    posts.push({
      id,
      published_at: new Date(now - (3000 - id) * 3600000).toISOString(),
      text,
      views: id * 37,
      forwards: id % 50,
      reactions: id % 300,
      reactions_breakdown: [
        { emoji: '👍', count: id % 200 },
        { emoji: '🔥', count: id % 100 },
      ],
      replies: id % 9,
      has_media: id % 3 === 0,
      media_path: id % 3 === 0 ? `bench/${id}.png` : null,
    });
  }
  archive.record(HANDLE, { channel: { name: 'Bench', subs: 50000 }, posts });
}

function get(agent, port, token, route) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: route, agent, headers: { Authorization: `Bearer ${token}` } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => (res.statusCode === 200 ? resolve(Buffer.concat(chunks)) : reject(new Error(`HTTP ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.end();
  });
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-agent-bench-'));
  const archive = new Archive(dir);
  seed(archive);
  const api = new AgentApi({ appDir: dir, env: {}, store: null, archive, backend: null, log: () => {} });
  const status = await api.configure({ enabled: true, port: await freePort() });
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const route = `/v1/channels/${HANDLE.slice(1)}/posts?limit=100`;

  // Both sides once before timing, and a check that they return the same posts.
  const direct = archive.posts(HANDLE, { limit: 100 });
  const viaApi = JSON.parse(await get(agent, status.configured_port, status.token, route));
  if (JSON.stringify(viaApi.posts) !== JSON.stringify(direct)) throw new Error('the API and the archive disagree');
  for (let i = 0; i < 50; i++) {
    archive.posts(HANDLE, { limit: 100 });
    await get(agent, status.configured_port, status.token, route);
  }

  // Rounds alternate between the two sides so that a busy machine slows both alike.
  let directMs = 0;
  let apiMs = 0;
  let bytes = 0;
  const per = READS / ROUNDS;
  for (let r = 0; r < ROUNDS; r++) {
    let t = process.hrtime.bigint();
    for (let i = 0; i < per; i++) if (archive.posts(HANDLE, { limit: 100 }).length !== 100) throw new Error('short read');
    directMs += Number(process.hrtime.bigint() - t) / 1e6;
    t = process.hrtime.bigint();
    for (let i = 0; i < per; i++) bytes = (await get(agent, status.configured_port, status.token, route)).length;
    apiMs += Number(process.hrtime.bigint() - t) / 1e6;
  }

  agent.destroy();
  await api.close();
  archive.close();
  fs.rmSync(dir, { recursive: true, force: true });
  const f = (x) => x.toFixed(2);
  console.log(`${READS} reads of 100 posts (${(bytes / 1024).toFixed(0)} KB per answer): archive ${f(directMs)} ms (${f((directMs / READS) * 1000)} us each), agent API ${f(apiMs)} ms (${f((apiMs / READS) * 1000)} us each)`);
  console.log(`agent API / direct archive reads: x${f(apiMs / directMs)} (target <= 3)`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
