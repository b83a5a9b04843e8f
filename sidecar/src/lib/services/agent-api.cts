// The local agent API: an HTTP server inside the engine, on 127.0.0.1 only,
// that lets an AI agent on this computer read the archived analytics, edit a
// channel's tags and start refreshes. Off until the user turns it on.
//
// Every request needs the bearer token (compared in constant time), except
// the challenge of /v1/hello, which proves to the MCP shim that this server
// holds the token without the shim sending it (lib/services/discovery).
// Requests a browser sends (they carry Origin or Sec-Fetch-Site) are refused,
// and so is any request whose Host is not this server's own loopback address,
// which defeats DNS rebinding. The address and token are written to a
// discovery file readable by the user alone while the server runs.

import crypto from 'node:crypto';
import http from 'node:http';
import path from 'node:path';
import { canonicalHandle } from '../archive.cjs';
import { readSection, updateSection } from './config.cjs';
import { HttpError, reply, readBody, closeServer } from './http-server.cjs';
import { AgentRoutes, normaliseTags } from './agent-routes.cjs';
import { Refreshes } from './refresh.cjs';
import { DISCOVERY_FILE, HELLO_ROUTE, discoveryPath, instanceProof, randomId, removeDiscovery, writeDiscovery } from './discovery.cjs';
import type { ServiceDeps, ServicePart } from './types.cjs';

const HOST = '127.0.0.1';
export const DEFAULT_PORT = 8787;
// The launcher in the engine folder (dist/lib/services → the folder itself), the path users are given.
export const MCP_SHIM = path.resolve(__dirname, '..', '..', '..', 'mcp-shim.cjs');
const CHALLENGE = /^[A-Za-z0-9_-]{16,128}$/;

const digest = (text: string) => crypto.createHash('sha256').update(String(text)).digest();
const newToken = () => crypto.randomBytes(32).toString('base64url');

function validPort(value: unknown): number {
  const n = typeof value === 'string' && /^[0-9]{1,5}$/.test(value) ? Number(value) : value;
  if (typeof n !== 'number' || !Number.isInteger(n) || n < 1 || n > 65535) throw new Error(`port must be a whole number from 1 to 65535, not ${JSON.stringify(value)}`);
  return n;
}

/** Dependencies of the API: the shared ones, the refreshes shared with sync, and test knobs. */
export type AgentApiDeps = ServiceDeps & { refreshes?: Refreshes; searchTimeoutMs?: number };

export class AgentApi {
  private readonly o: AgentApiDeps;
  private readonly log: (msg: string) => void;
  private server: http.Server | null = null;
  private port: number | null = null;
  private token: string | null = null;
  private tokenDigest: Buffer | null = null;
  /** This engine start's id, in the discovery file and proven by /v1/hello. */
  readonly instance = randomId();
  readonly discovery: string;
  private readonly removeOnExit = () => this.removeDiscovery();
  private starting: Promise<void> | null = null;
  private readonly routes: AgentRoutes;

  constructor(o: AgentApiDeps) {
    this.o = o;
    this.log = o.log || (() => {});
    this.discovery = discoveryPath(o.appDir);
    this.routes = new AgentRoutes(o, { refreshes: o.refreshes || new Refreshes(o), searchTimeoutMs: o.searchTimeoutMs });
  }

  settings() {
    const s = readSection(this.o.appDir, 'localApi');
    return {
      enabled: s.enabled === true,
      port: typeof s.port === 'number' && Number.isInteger(s.port) && s.port > 0 && s.port < 65536 ? s.port : DEFAULT_PORT,
      token: typeof s.token === 'string' && s.token.length >= 32 ? s.token : null,
    };
  }

  private save(change: Record<string, unknown>) {
    return updateSection(this.o.appDir, 'localApi', (s) => ({ ...s, ...change }));
  }

  private savedToken(): string {
    return this.settings().token || (this.save({ token: newToken() }).token as string);
  }

  /** The record the Settings page shows. */
  status() {
    const s = this.settings();
    const running = Boolean(this.server);
    return {
      running,
      enabled: s.enabled,
      url: running ? `http://${HOST}:${this.port}` : null,
      configured_port: s.port,
      token: running ? s.token : null,
      discovery_file: this.discovery,
      mcp_shim: MCP_SHIM,
    };
  }

  /**
   * At engine start: starts the server again when it was on (its discovery
   * file replaces any stale one); when off, removes a stale file left by an
   * engine that did not end in order.
   */
  resume(): Promise<void> {
    const s = this.settings();
    if (!s.enabled) {
      removeDiscovery(this.o.appDir, null);
      return Promise.resolve();
    }
    return this.listen(s.port, this.savedToken()).catch((err: Error) => {
      this.log(`agent API not started on port ${s.port}: ${err.message}`);
      removeDiscovery(this.o.appDir, null);
    });
  }

  /** local_api_configure: {enabled, port} or {regenerate_token: true}. */
  async configure(args: Record<string, unknown>) {
    if (this.starting) await this.starting.catch(() => {});
    if (args.regenerate_token === true) {
      const token = this.save({ token: newToken() }).token as string;
      if (this.server) this.useToken(token);
      return this.status();
    }
    if (typeof args.enabled !== 'boolean') throw new Error('enabled must be true or false');
    const port = args.port === undefined || args.port === null || args.port === 0 || args.port === '' ? DEFAULT_PORT : validPort(args.port);
    if (!args.enabled) {
      await this.close();
      this.save({ enabled: false, port });
      return this.status();
    }
    const token = this.savedToken();
    if (!this.server || this.port !== port) {
      // The new server listens before the old one stops: a port that cannot
      // be had leaves the running server as it was.
      await this.listen(port, token);
    }
    this.save({ enabled: true, port });
    return this.status();
  }

  private useToken(token: string): void {
    this.token = token;
    this.tokenDigest = digest(token);
    this.writeDiscovery();
  }

  listen(port: number, token: string): Promise<void> {
    const run = async () => {
      const server = http.createServer({ requestTimeout: 60000, headersTimeout: 15000, keepAliveTimeout: 5000 }, (req, res) => void this.handle(req, res, server));
      await new Promise<void>((resolve, reject) => {
        server.once('error', (err: NodeJS.ErrnoException) => reject(new Error(err.code === 'EADDRINUSE' ? `port ${port} is already in use` : err.code === 'EACCES' ? `port ${port} needs privileges this user lacks` : err.message)));
        server.listen({ host: HOST, port, exclusive: true }, resolve);
      });
      server.on('error', (err) => this.log(`agent API: ${err.message}`));
      const old = this.server;
      this.server = server;
      this.port = (server.address() as { port: number }).port;
      if (old) await closeServer(old);
      this.useToken(token);
      process.removeListener('exit', this.removeOnExit);
      process.on('exit', this.removeOnExit);
      this.log(`agent API listening on http://${HOST}:${this.port}`);
    };
    const starting = run();
    this.starting = starting;
    const done = () => {
      if (this.starting === starting) this.starting = null;
    };
    starting.then(done, done);
    return starting;
  }

  async close(): Promise<void> {
    const server = this.server;
    this.server = null;
    this.port = null;
    this.token = null;
    this.tokenDigest = null;
    process.removeListener('exit', this.removeOnExit);
    this.removeDiscovery();
    if (server) {
      await closeServer(server);
      this.log('agent API stopped');
    }
  }

  private writeDiscovery(): void {
    if (this.port === null || this.token === null) return;
    try {
      writeDiscovery(this.o.appDir, { url: `http://${HOST}:${this.port}`, address: HOST, port: this.port, token: this.token, pid: process.pid, instance: this.instance });
    } catch (err) {
      this.log(`agent API: cannot write ${this.discovery}: ${(err as Error).message}`);
    }
  }

  /** Removes the discovery file when it is this engine's. */
  removeDiscovery(): void {
    try {
      removeDiscovery(this.o.appDir, this.instance);
    } catch {
      // Nothing of ours to remove, or a folder gone: nothing to do.
    }
  }

  // --- requests ------------------------------------------------------------

  private async handle(req: http.IncomingMessage, res: http.ServerResponse, server: http.Server): Promise<void> {
    try {
      if (req.headers.origin !== undefined || req.headers['sec-fetch-site'] !== undefined) throw new HttpError(403, 'requests from web browsers are refused');
      const port = (server.address() as { port: number } | null)?.port;
      const host = String(req.headers.host || '').toLowerCase();
      if (host !== `${HOST}:${port}` && host !== `localhost:${port}`) throw new HttpError(403, 'the Host header must name this server (127.0.0.1 and its port)');
      const url = new URL(req.url || '/', `http://${HOST}:${port}`);
      if (url.pathname === HELLO_ROUTE && req.method === 'GET' && req.headers.authorization === undefined) {
        reply(res, 200, this.hello(url.searchParams.get('challenge')));
        return;
      }
      if (!this.authorized(req.headers.authorization)) throw new HttpError(401, 'a valid bearer token is required', { 'WWW-Authenticate': 'Bearer' });
      const body = await readBody(req);
      reply(res, 200, await this.route(req.method || 'GET', url, body));
    } catch (err) {
      if (!(err instanceof HttpError)) this.log(`agent API: ${req.method} ${String(req.url).split('?')[0]} failed: ${err instanceof Error && err.stack ? err.stack : String(err)}`);
      const status = err instanceof HttpError ? err.status : 500;
      reply(res, status, { error: err instanceof HttpError ? err.message : `internal error: ${(err as Error)?.message}` }, err instanceof HttpError ? err.headers : {});
      // A body too large is not read to its end: close the connection.
      if (status === 413) res.on('finish', () => req.socket.destroy());
    }
  }

  /** The proof that this server is the instance of the discovery file. */
  private hello(challenge: string | null) {
    if (!challenge || !CHALLENGE.test(challenge)) throw new HttpError(400, 'challenge must be 16 to 128 URL-safe base64 characters');
    if (this.token === null) throw new HttpError(503, 'the agent API is stopping');
    return { instance: this.instance, proof: instanceProof(this.token, this.instance, challenge) };
  }

  private authorized(header: string | undefined): boolean {
    const m = /^Bearer ([^\s]+)$/i.exec(String(header || '').trim());
    if (!m || !this.tokenDigest) return false;
    return crypto.timingSafeEqual(digest(m[1]), this.tokenDigest);
  }

  private async route(method: string, url: URL, body: Buffer): Promise<unknown> {
    const parts = url.pathname.split('/').slice(1);
    if (parts[0] !== 'v1') throw new HttpError(404, `no such endpoint: ${url.pathname}`);
    const only = (...methods: string[]) => {
      if (!methods.includes(method)) throw new HttpError(405, `${method} is not allowed here`, { Allow: methods.join(', ') });
    };
    const r = this.routes;
    if (parts.length === 2 && parts[1] === 'health') {
      only('GET');
      return { ok: true, version: this.o.env?.KORVANE_VERSION || null, search: typeof this.o.search === 'function', instance: this.instance };
    }
    if (parts.length === 2 && parts[1] === 'channels') {
      only('GET');
      return { channels: await r.channels() };
    }
    if (parts.length === 2 && parts[1] === 'network') {
      only('GET');
      return r.network(url.searchParams);
    }
    if (parts.length === 2 && parts[1] === 'search') {
      only('GET');
      return r.search(url.searchParams);
    }
    if (parts.length === 4 && parts[1] === 'channels') {
      let segment: string;
      try {
        segment = decodeURIComponent(parts[2]);
      } catch {
        throw new HttpError(400, 'the channel handle is not valid URL text');
      }
      const handle = canonicalHandle(segment) as string | null;
      if (!handle) throw new HttpError(400, `not a channel handle: ${segment}`);
      switch (parts[3]) {
        case 'posts':
          only('GET');
          return r.posts(handle, url.searchParams);
        case 'summary':
          only('GET');
          return r.summary(handle, url.searchParams);
        case 'refresh':
          only('POST');
          return r.refresh(handle);
        case 'sources':
          only('GET');
          return r.sources(handle, url.searchParams);
        case 'cited_by':
          only('GET');
          return r.citedBy(handle, url.searchParams);
        case 'tags':
          only('GET', 'PUT');
          return method === 'GET' ? r.tags(handle) : r.setTags(handle, body);
        default:
      }
    }
    throw new HttpError(404, `no such endpoint: ${url.pathname}`);
  }
}

/** The agent API commands. */
export function createAgentApiService(deps: AgentApiDeps): ServicePart & { api: AgentApi } {
  const api = new AgentApi(deps);
  void api.resume();
  return {
    api,
    commands: {
      local_api_status: async () => api.status(),
      local_api_configure: (args) => api.configure(args),
    },
    shutdown() {
      // Synchronous part first: the discovery file goes even if the process
      // leaves before the server has finished closing.
      api.close().catch(() => {});
    },
  };
}

export { DISCOVERY_FILE, normaliseTags };
