// The HTTP plumbing of the agent API: errors that carry their status, JSON
// answers, bounded request bodies and checked query parameters.

import type http from 'node:http';

/** A refusal with its HTTP status and extra headers; its message is the answer's `error`. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly headers: Record<string, string> = {},
  ) {
    super(message);
  }
}

export const MAX_BODY = 1024 * 1024;

/** Answers `value` as JSON with `status`. */
export function reply(res: http.ServerResponse, status: number, value: unknown, headers: Record<string, string> = {}): void {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  // Encoded once: the length and the bytes sent come from the same buffer.
  const bytes = Buffer.from(JSON.stringify(value));
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': bytes.length,
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
    ...headers,
  });
  res.end(bytes);
}

/** The request body; 413 past 1 MB, announced or not. */
export function readBody(req: http.IncomingMessage): Promise<Buffer> {
  const declared = Number(req.headers['content-length']);
  if (declared > MAX_BODY) return Promise.reject(new HttpError(413, 'the body is larger than 1 MB'));
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (c: Buffer) => {
      size += c.length;
      if (size > MAX_BODY) {
        req.removeAllListeners('data');
        req.pause();
        reject(new HttpError(413, 'the body is larger than 1 MB'));
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

/** A whole-number query parameter within [min, max], or `fallback` when absent. */
export function queryInt<T extends number | undefined>(params: URLSearchParams, name: string, { min, max, fallback }: { min: number; max: number; fallback: T }): number | T {
  const text = params.get(name);
  if (text === null || text === '') return fallback;
  if (!/^[0-9]{1,15}$/.test(text)) throw new HttpError(400, `${name} must be a whole number`);
  const n = Number(text);
  if (n < min || n > max) throw new HttpError(400, `${name} must be from ${min} to ${max}`);
  return n;
}

/** Stops `server` and drops its open connections. */
export function closeServer(server: http.Server): Promise<void> {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}
