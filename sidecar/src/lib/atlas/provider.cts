// The AI provider's OpenAI-style endpoints: `POST <base>/embeddings` in
// batches and `POST <base>/chat/completions`. Transient failures (network,
// 429, 5xx) are retried with a growing pause; error texts never carry the key.

const BATCH = 64;
const ATTEMPTS = 3;
const TIMEOUT_MS = 60000;

/** A failure of the AI provider, with a text that never carries the key. */
export class ProviderError extends Error {}

/** One AI configuration as the AI service keeps it. */
export interface ProviderConfig {
  apiKey: string;
  baseUrl: string;
  embedModel?: string | null;
  chatModel?: string | null;
}

/** A message of a chat request. */
export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
}

export interface ProviderOptions {
  fetchImpl?: typeof fetch;
  /** Pause before the second try, doubling for each next one. */
  pauseMs?: number;
  /** Texts per embeddings request. */
  batch?: number;
}

/** A client for one AI configuration `{ apiKey, baseUrl, embedModel, chatModel }`. */
export class Provider {
  private readonly config: ProviderConfig;
  private readonly fetch: typeof fetch;
  private readonly pauseMs: number;
  private readonly batch: number;

  constructor(config: ProviderConfig, { fetchImpl = fetch, pauseMs = 400, batch = BATCH }: ProviderOptions = {}) {
    this.config = config;
    this.fetch = fetchImpl;
    this.pauseMs = pauseMs;
    this.batch = batch;
  }

  private async post(path: string, body: unknown): Promise<unknown> {
    const url = `${String(this.config.baseUrl || '').replace(/\/+$/, '')}${path}`;
    let last: ProviderError | null = null;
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
      } catch (caught) {
        const err = caught as { name?: string; message?: string; cause?: { code?: string } } | null;
        const why = err && err.name === 'AbortError' ? 'timed out' : (err && err.cause && err.cause.code) || (err && err.message) || String(caught);
        last = new ProviderError(`AI provider unreachable: ${why}`);
      } finally {
        clearTimeout(timer);
      }
      if (!retry) break;
    }
    throw last as ProviderError;
  }

  /**
   * Embeds texts batch by batch; `onBatch(start, vectors)` receives each
   * batch's unit vectors as soon as it is in, so a later failure keeps them.
   */
  async embed(texts: readonly string[], onBatch: (start: number, vectors: Float32Array[]) => void | Promise<void> = () => {}): Promise<Float32Array[]> {
    const out: Float32Array[] = [];
    for (let start = 0; start < texts.length; start += this.batch) {
      const chunk = texts.slice(start, start + this.batch);
      const answer = (await this.post('/embeddings', { model: this.config.embedModel, input: chunk })) as { data?: unknown } | null;
      const data = answer && Array.isArray(answer.data) ? (answer.data as { index?: unknown; embedding?: unknown }[]) : null;
      if (!data || data.length !== chunk.length) throw new ProviderError('AI provider answered /embeddings with the wrong number of vectors');
      const vectors: Float32Array[] = new Array(chunk.length);
      data.forEach((d, i) => {
        const at = typeof d.index === 'number' && Number.isInteger(d.index) ? d.index : i;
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
  async chat(messages: ChatMessage[], { maxTokens = 400 }: { maxTokens?: number } = {}): Promise<string> {
    const answer = (await this.post('/chat/completions', {
      model: this.config.chatModel,
      messages,
      temperature: 0,
      max_tokens: maxTokens,
    })) as { choices?: { message?: { content?: unknown } }[] } | null;
    const text = answer && answer.choices && answer.choices[0] && answer.choices[0].message && answer.choices[0].message.content;
    if (typeof text !== 'string') throw new ProviderError('AI provider answered /chat/completions without a message');
    return text;
  }
}

/** Scales `v` to unit length in place (a zero vector stays zero). */
export function unit(v: Float32Array): Float32Array {
  let s = 0;
  for (let i = 0; i < v.length; i++) s += v[i] * v[i];
  if (s > 0) {
    const inv = 1 / Math.sqrt(s);
    for (let i = 0; i < v.length; i++) v[i] *= inv;
  }
  return v;
}
