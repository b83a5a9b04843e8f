'use strict';
// Real HTTP servers on 127.0.0.1 (ports picked at run time) standing in for
// the outside services of the engine in tests: a cloud sync server speaking
// the protocol of docs/sync.md, and the plumbing the fake AI provider
// (ai_provider.cjs) shares. Not used at run time.

const http = require('node:http');

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function send(res, status, body) {
  const text = body === undefined ? '' : JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

/** Starts `handler` on 127.0.0.1 at a free port; resolves with {server, url, port, close()}. */
async function listen(handler) {
  const server = http.createServer((req, res) => {
    Promise.resolve(handler(req, res)).catch((err) => {
      if (!res.headersSent) send(res, 500, { error: String(err && err.message) });
      else res.destroy();
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    server,
    port,
    url: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/**
 * A fake cloud sync server (docs/sync.md). `token` is the one node token it
 * accepts. State: `pushes` (every accepted push body with its handle), `queue`
 * (pending fetch requests), `done` (reports), `requests` (method, path,
 * status of every request). `failNext(n, status)` makes the next n requests
 * answer `status` (or drop the connection when status is 0);
 * `answerNext(handler)` lets `handler(req, res)` answer the next request.
 */
async function fakeSyncServer({ token = 'node-token-1' } = {}) {
  const state = { token, pushes: [], queue: [], done: [], requests: [], failures: [], handlers: [] };
  let nextId = 1;
  const srv = await listen(async (req, res) => {
    const text = await readBody(req);
    const url = new URL(req.url, 'http://x');
    const entry = { method: req.method, path: url.pathname, auth: req.headers.authorization || '' };
    state.requests.push(entry);
    const answer = (status, body) => {
      entry.status = status;
      send(res, status, body);
    };
    if (state.handlers.length) return state.handlers.shift()(req, res);
    if (state.failures.length) {
      const status = state.failures.shift();
      entry.status = status;
      if (status === 0) return req.socket.destroy();
      return answer(status, { error: `failing on purpose (${status})` });
    }
    if (entry.auth !== `Bearer ${state.token}`) return answer(401, { error: 'unknown node token' });
    let m;
    if (req.method === 'POST' && (m = /^\/api\/v1\/sync\/channels\/([a-z0-9_]+)$/.exec(url.pathname))) {
      const body = JSON.parse(text);
      state.pushes.push({ handle: `@${m[1]}`, body });
      return answer(200, { accepted: body.posts.length });
    }
    if (req.method === 'GET' && url.pathname === '/api/v1/sync/queue') {
      return answer(200, { requests: state.queue.map((q) => ({ id: q.id, handle: q.handle })) });
    }
    if (req.method === 'POST' && (m = /^\/api\/v1\/sync\/queue\/([^/]+)\/done$/.exec(url.pathname))) {
      const id = decodeURIComponent(m[1]);
      const i = state.queue.findIndex((q) => q.id === id);
      if (i < 0) return answer(404, { error: 'no such request' });
      state.done.push({ ...state.queue[i], report: JSON.parse(text) });
      state.queue.splice(i, 1);
      return answer(200, {});
    }
    answer(404, { error: 'not found' });
  });
  return {
    ...srv,
    state,
    /** Queues a fetch request for `handle` as a cloud user would. */
    request(handle) {
      const id = `r${nextId++}`;
      state.queue.push({ id, handle });
      return id;
    },
    failNext(n, status) {
      for (let i = 0; i < n; i++) state.failures.push(status);
    },
    answerNext(handler) {
      state.handlers.push(handler);
    },
  };
}

module.exports = { listen, readBody, send, fakeSyncServer };
