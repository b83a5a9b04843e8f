'use strict';
// Shared by the engine's tests and benchmarks; not used at run time.
// A fake AI provider on 127.0.0.1 with OpenAI-style /embeddings and
// /chat/completions, and GET /key for verifying a key. Its vectors mean
// something: words of one theme (in either language) share dimensions, so
// texts on one theme lie close.

const { listen, readBody, send } = require('./services.cjs');
const { THEMES } = require('./archive_fixture.cjs');
const { hashText } = require('../dist/lib/sim/random.cjs');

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
 * Starts the fake provider on 127.0.0.1 at a free port, under /api/v1 as the
 * real one. Options:
 * - `key`: the bearer key it accepts for everything (GET /key answers 200 with
 *   no credit limit);
 * - `keys`: further answers of GET /key by bearer key, `{[key]: {status, body}}`
 *   (a key answered 200 here is accepted for embeddings and chat too); any
 *   other key gets 401;
 * - `failAfter`: embedding requests answered before every later one fails
 *   with HTTP 500.
 * Records `requests` ({method, path, auth} of each) and `state.embedded`
 * (every input text).
 */
async function fakeAiProvider({ key = 'sk-test', keys = {}, failAfter = Infinity } = {}) {
  const state = { key, failAfter, embedded: [], embeddingCalls: 0 };
  const requests = [];
  const answers = { [key]: { status: 200, body: { data: { label: 'fake', limit_remaining: null } } }, ...keys };
  const srv = await listen(async (req, res) => {
    const body = await readBody(req);
    const auth = req.headers.authorization || '';
    const path = req.url.replace(/^\/api/, '');
    requests.push({ method: req.method, path: req.url, auth });
    const bearer = auth.startsWith('Bearer ') ? auth.slice(7) : '';
    const known = answers[bearer];
    if (req.method === 'GET' && path === '/v1/key') {
      const answer = known || { status: 401, body: { error: { code: 401, message: 'No auth credentials found' } } };
      return send(res, answer.status, answer.body);
    }
    if (!known || known.status !== 200) return send(res, 401, { error: { message: 'bad key' } });
    let msg;
    try {
      msg = JSON.parse(body);
    } catch {
      return send(res, 400, { error: { message: 'bad json' } });
    }
    if (req.method === 'POST' && path === '/v1/embeddings') {
      if (state.embeddingCalls >= state.failAfter) return send(res, 500, { error: { message: 'down' } });
      state.embeddingCalls++;
      const input = Array.isArray(msg.input) ? msg.input : [msg.input];
      state.embedded.push(...input);
      return send(res, 200, { data: input.map((t, index) => ({ index, embedding: fakeEmbedding(t) })), model: msg.model });
    }
    if (req.method === 'POST' && path === '/v1/chat/completions') {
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
      return send(res, 200, { choices: [{ message: { role: 'assistant', content } }] });
    }
    send(res, 404, { error: { message: 'not found' } });
  });
  const baseUrl = `${srv.url}/api/v1`;
  return {
    ...srv,
    state,
    requests,
    baseUrl,
    config: { apiKey: key, baseUrl, embedModel: 'fake-embed', chatModel: 'fake-chat', verified: true },
  };
}

module.exports = { fakeAiProvider, fakeEmbedding, THEME_NAMES };
