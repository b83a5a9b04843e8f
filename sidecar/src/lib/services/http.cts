// The engine's HTTP client for outside services (cloud sync, the AI
// provider's key check, embeddings and chat). Every answer is read up to a
// stated number of bytes and within a time limit, redirects are refused (a
// redirect would resend the request body to another host), and a failure is
// an Error whose text a person can read and that never carries a header.

/**
 * A failed exchange with an outside service; `message` is the readable text,
 * `transient` says whether the same request may succeed a moment later.
 */
export class ServiceError extends Error {
  constructor(
    message: string,
    readonly transient = false,
    /** The system's code of a network failure (ECONNREFUSED, …), when there is one. */
    readonly code: string | null = null,
  ) {
    super(message);
  }
}

export interface Limits {
  /** The most bytes of an answer's body that are read. */
  maxBytes: number;
  /** The time allowed for the whole exchange, body included, in ms. */
  timeoutMs: number;
  /** Who answers, for texts: "the sync server", "the AI provider". */
  what: string;
}

/** An answer read whole (within the limits). */
export interface Answer {
  status: number;
  ok: boolean;
  headers: Headers;
  body: Buffer;
}

const MB = 1024 * 1024;

/** "8 MB", "64 KB": a size as texts state it. */
export function sizeText(bytes: number): string {
  return bytes >= MB ? `${Math.round((bytes / MB) * 10) / 10} MB` : `${Math.round(bytes / 1024)} KB`;
}

/** True for fetch's refusal of a redirect (redirect: 'error'). */
const isRedirect = (err: unknown): boolean => (err as { cause?: { message?: string } } | null)?.cause?.message === 'unexpected redirect';

/** A short text for a failed fetch: the cause's code or message, never a header. */
export function networkErrorText(err: unknown): string {
  const e = err as { name?: string; message?: string; cause?: { code?: string; message?: string } } | null;
  if (e && e.name === 'TimeoutError') return 'timed out';
  const cause = e && e.cause;
  if (isRedirect(err)) return 'a redirect, which is refused';
  if (cause && cause.code) return cause.code;
  if (cause && cause.message) return cause.message;
  return (e && e.message) || String(err);
}

async function readCapped(res: Response, limits: Limits): Promise<Buffer> {
  const tooLarge = () => new ServiceError(`${limits.what} answered more than ${sizeText(limits.maxBytes)}`);
  const declared = Number(res.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > limits.maxBytes) {
    await res.body?.cancel().catch(() => {});
    throw tooLarge();
  }
  if (!res.body) return Buffer.alloc(0);
  const reader = res.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > limits.maxBytes) {
      await reader.cancel().catch(() => {});
      throw tooLarge();
    }
    chunks.push(value);
  }
  return Buffer.concat(chunks);
}

/**
 * One request: resolves with the answer (any status) or rejects with a
 * ServiceError ("cannot reach …", "… answered more than 8 MB", "timed out").
 */
export async function fetchBounded(url: string, init: RequestInit, limits: Limits): Promise<Answer> {
  const timeout = AbortSignal.timeout(limits.timeoutMs);
  const signal = init.signal ? AbortSignal.any([init.signal, timeout]) : timeout;
  try {
    const res = await fetch(url, { ...init, redirect: 'error', signal });
    const body = await readCapped(res, limits);
    return { status: res.status, ok: res.ok, headers: res.headers, body };
  } catch (err) {
    if (err instanceof ServiceError) throw err;
    if (timeout.aborted) throw new ServiceError(`${limits.what} did not answer within ${Math.round(limits.timeoutMs / 1000)} s`, true);
    if (isRedirect(err)) throw new ServiceError(`${limits.what} answered with a redirect, which is refused`);
    const code = (err as { cause?: { code?: unknown } } | null)?.cause?.code;
    throw new ServiceError(`cannot reach ${limits.what}: ${networkErrorText(err)}`, true, typeof code === 'string' ? code : null);
  }
}

/** The answer's body as JSON, or undefined when it is not JSON. */
export function jsonOf(answer: Answer): unknown {
  try {
    return JSON.parse(answer.body.toString('utf8'));
  } catch {
    return undefined;
  }
}

/** The answer's body as a JSON object, or a ServiceError saying what came instead. */
export function objectOf(answer: Answer, what: string): Record<string, unknown> {
  const value = jsonOf(answer);
  if (value && typeof value === 'object' && !Array.isArray(value)) return value as Record<string, unknown>;
  const type = (answer.headers.get('content-type') || 'no content type').split(';')[0].trim().slice(0, 60);
  throw new ServiceError(`${what} answered HTTP ${answer.status} with something that is not the JSON expected (${type}, ${answer.body.length} bytes)`);
}

/**
 * A `fetch` for clients that expect one (the atlas's provider client): the
 * same limits, and a Response built from the capped body.
 */
export function boundedFetch(limits: Limits): (url: string, init?: RequestInit) => Promise<Response> {
  return async (url, init = {}) => {
    const answer = await fetchBounded(url, init, limits);
    const empty = answer.body.length === 0 || answer.status === 204 || answer.status === 304;
    const body = empty ? null : new Uint8Array(answer.body);
    return new Response(body, { status: answer.status, headers: answer.headers });
  };
}

/** Limits of the AI provider's embeddings and chat answers: 64 vectors of a few thousand numbers fit. */
export const PROVIDER_LIMITS: Limits = { maxBytes: 16 * MB, timeoutMs: 60000, what: 'the AI provider' };
