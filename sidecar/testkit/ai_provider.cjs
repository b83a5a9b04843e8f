'use strict';
// Shared by the engine's tests and benchmarks; not used at run time.
// A fake AI provider on 127.0.0.1 with OpenAI-style /embeddings and
// /chat/completions, and GET /key for verifying a key. Its vectors mean
// something: words of one theme (in either language) share dimensions, so
// texts on one theme lie close.

const http = require('node:http');
const { THEMES } = require('./archive_fixture.cjs');
const { hashText } = require('../lib/sim/random.cjs');

const THEME_NAMES = Object.keys(THEMES);
const DIMS = 48;
const NAMES = { space: 'Космос', cooking: 'Кулинария', finance: 'Инвестиции', ai: 'ИИ-агенты' };

function themeOf(word) {
  for (const [t, { en, ru }] of Object.entries(THEMES)) {
    if ([...en, ...ru].some((x) => word.startsWith(x.slice(0, Math.max(4, x.length - 2))) || x === word)) return t;
  }
  return null;
}

/** The fake embedding of a text: theme dimensions plus a little hashed noise per word. */
function fakeEmbedding(text) {
  const v = new Array(DIMS).fill(0);
  for (const w of String(text).toLowerCase().match(/[\p{L}\p{N}]+/gu) || []) {
    const t = themeOf(w);
    if (t) v[THEME_NAMES.indexOf(t) * 4 + (hashText(w) % 2)] += 1;
    v[16 + (hashText(w) % (DIMS - 16))] += 0.15;
  }
  return v;
}

function dominantTheme(text) {
  const counts = new Map();
  for (const w of String(text).toLowerCase().match(/[\p{L}\p{N}]+/gu) || []) {
    const t = themeOf(w);
    if (t) counts.set(t, (counts.get(t) || 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1])[0]?.[0] || null;
}

/**
 * Starts the fake provider. Options: `key` (the bearer key it accepts),
 * `failAfter` (embedding requests answered before every later one fails
 * with HTTP 500). Records `embedded` (every input text) and `requests`.
 */
async function startFakeProvider({ key = 'sk-test', failAfter = Infinity } = {}) {
  const state = { key, failAfter, embedded: [], requests: [], embeddingCalls: 0 };
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      state.requests.push(req.url);
      const send = (code, value) => {
        res.writeHead(code, { 'content-type': 'application/json' });
        res.end(JSON.stringify(value));
      };
      if (req.headers.authorization !== `Bearer ${state.key}`) return send(401, { error: { message: 'bad key' } });
      let msg;
      try {
        msg = req.method === 'GET' ? {} : JSON.parse(body);
      } catch {
        return send(400, { error: { message: 'bad json' } });
      }
      if (req.method === 'GET' && req.url === '/v1/key') return send(200, { data: { label: 'fake', limit_remaining: null } });
      if (req.method === 'POST' && req.url === '/v1/embeddings') {
        if (state.embeddingCalls >= state.failAfter) return send(500, { error: { message: 'down' } });
        state.embeddingCalls++;
        const input = Array.isArray(msg.input) ? msg.input : [msg.input];
        state.embedded.push(...input);
        return send(200, { data: input.map((t, index) => ({ index, embedding: fakeEmbedding(t) })), model: msg.model });
      }
      if (req.method === 'POST' && req.url === '/v1/chat/completions') {
        const last = msg.messages[msg.messages.length - 1].content;
        let content;
        if (/^Cluster 1:/.test(last)) {
          const clusters = last.split(/\n\n(?=Cluster \d+:)/);
          content = JSON.stringify(clusters.map((c, i) => NAMES[dominantTheme(c)] || `Тема ${i + 1}`));
        } else {
          // A hypothetical post: the theme's own words, in English.
          const t = dominantTheme(last);
          content = t ? `${THEMES[t].en.join(' ')}.` : 'A post about that.';
        }
        return send(200, { choices: [{ message: { role: 'assistant', content } }] });
      }
      send(404, { error: { message: 'not found' } });
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const baseUrl = `http://127.0.0.1:${server.address().port}/v1`;
  return {
    state,
    baseUrl,
    config: { apiKey: state.key, baseUrl, embedModel: 'fake-embed', chatModel: 'fake-chat', verified: true },
    close: () => new Promise((r) => server.close(r)),
  };
}

module.exports = { startFakeProvider, fakeEmbedding, THEME_NAMES };
