'use strict';
// The AI provider's OpenAI-style endpoints: `POST <base>/embeddings` in
// batches and `POST <base>/chat/completions`. Transient failures (network,
// 429, 5xx) are retried with a growing pause; error texts never carry the key.

const BATCH = 64;
const ATTEMPTS = 3;
const TIMEOUT_MS = 60000;

class ProviderError extends Error {}

/** A client for one AI configuration `{ apiKey, baseUrl, embedModel, chatModel }`. */
class Provider {
  constructor(config, { fetchImpl = fetch, pauseMs = 400, batch = BATCH } = {}) {
    this.config = config;
    this.fetch = fetchImpl;
    this.pauseMs = pauseMs;
    this.batch = batch;
  }

  async post(path, body) {
    const url = `${String(this.config.baseUrl || '').replace(/\/+$/, '')}${path}`;
    let last = null;
    for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
      if (attempt > 1) await new Promise((r) => setTimeout(r, this.pauseMs * 2 ** (attempt - 2)));
      const abort = new AbortController();
      const timer = setTimeout(() => abort.abort(), TIMEOUT_MS);
      let retry = true;
      try {
        const res = await this.fetch(url, {
          method: 'POST',
          headers: { 'content-type': 'application/json', authorization: `Bearer ${this.config.apiKey}` },
          body: JSON.stringify(body),
          signal: abort.signal,
        });
        const text = await res.text();
        if (res.ok) {
          try {
            return JSON.parse(text);
          } catch {
            last = new ProviderError(`AI provider answered ${path} with something that is not JSON`);
            retry = false;
          }
        } else {
          last = new ProviderError(`AI provider failed: HTTP ${res.status} on ${path}`);
          retry = res.status === 429 || res.status >= 500;
        }
      } catch (err) {
        const why = err && err.name === 'AbortError' ? 'timed out' : (err && err.cause && err.cause.code) || (err && err.message) || String(err);
        last = new ProviderError(`AI provider unreachable: ${why}`);
      } finally {
        clearTimeout(timer);
      }
      if (!retry) break;
    }
    throw last;
  }

  /**
   * Embeds texts batch by batch; `onBatch(start, vectors)` receives each
   * batch's unit vectors as soon as it is in, so a later failure keeps them.
   */
  async embed(texts, onBatch = () => {}) {
    const out = [];
    for (let start = 0; start < texts.length; start += this.batch) {
      const chunk = texts.slice(start, start + this.batch);
      const answer = await this.post('/embeddings', { model: this.config.embedModel, input: chunk });
      const data = Array.isArray(answer && answer.data) ? answer.data : null;
      if (!data || data.length !== chunk.length) throw new ProviderError('AI provider answered /embeddings with the wrong number of vectors');
      const vectors = new Array(chunk.length);
      data.forEach((d, i) => {
        const at = Number.isInteger(d.index) ? d.index : i;
        if (!Array.isArray(d.embedding) || d.embedding.length === 0 || at < 0 || at >= chunk.length) {
          throw new ProviderError('AI provider answered /embeddings with a malformed vector');
        }
        vectors[at] = unit(Float32Array.from(d.embedding));
      });
      if (vectors.some((v) => !v || v.length !== vectors[0].length)) throw new ProviderError('AI provider answered /embeddings with a malformed vector');
      await onBatch(start, vectors);
      out.push(...vectors);
    }
    return out;
  }

  /** The chat model's reply text to `messages`. */
  async chat(messages, { maxTokens = 400 } = {}) {
    const answer = await this.post('/chat/completions', {
      model: this.config.chatModel,
      messages,
      temperature: 0,
      max_tokens: maxTokens,
    });
    const text = answer && answer.choices && answer.choices[0] && answer.choices[0].message && answer.choices[0].message.content;
    if (typeof text !== 'string') throw new ProviderError('AI provider answered /chat/completions without a message');
    return text;
  }
}

function unit(v) {
  let s = 0;
  for (let i = 0; i < v.length; i++) s += v[i] * v[i];
  if (s > 0) {
    const inv = 1 / Math.sqrt(s);
    for (let i = 0; i < v.length; i++) v[i] *= inv;
  }
  return v;
}

module.exports = { Provider, ProviderError, unit };
