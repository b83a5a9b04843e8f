'use strict';
// The local agent API: an HTTP server inside the engine, on 127.0.0.1 only,
// that lets an AI agent on this computer read the archived analytics, edit a
// channel's tags and start refreshes. Off until the user turns it on.
//
// Every request needs the bearer token (compared in constant time). Requests
// a browser sends (they carry Origin or Sec-Fetch-Site) are refused, and so is
// any request whose Host is not this server's own loopback address, which
// defeats DNS rebinding. The address and token are written to a discovery
// file readable by the user alone while the server runs.

const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { canonicalHandle } = require('../archive.cjs');
const { readSection, updateSection, writePrivateFile } = require('./config.cjs');
const { summarize, RANGES, DAY } = require('./summary.cjs');
const { normaliseTag } = require('../../shared/tags.js');
const { refreshChannel, NoCredentialsError } = require('./refresh.cjs');

const HOST = '127.0.0.1';
const DEFAULT_PORT = 8787;
const MAX_BODY = 1024 * 1024;
const DISCOVERY_FILE = 'agent-api.json';
// The launcher in the engine folder (dist/lib/services → the folder itself), the path users are given.
const MCP_SHIM = path.resolve(__dirname, '..', '..', '..', 'mcp-shim.cjs');
const MAX_TAGS = 64;
const MAX_TAG_LENGTH = 64;

class HttpError extends Error {
  constructor(status, message, headers) {
    super(message);
    this.status = status;
    this.headers = headers;
  }
}

const digest = (text) => crypto.createHash('sha256').update(String(text)).digest();
const newToken = () => crypto.randomBytes(32).toString('base64url');

function validPort(value) {
  const n = typeof value === 'string' && /^[0-9]{1,5}$/.test(value) ? Number(value) : value;
  if (!Number.isInteger(n) || n < 1 || n > 65535) throw new Error(`port must be a whole number from 1 to 65535, not ${JSON.stringify(value)}`);
  return n;
}

/** Tags as the channel list keeps them: trimmed, lower-case, no empty ones, no repeats. */
function normaliseTags(value) {
  if (!Array.isArray(value)) throw new HttpError(400, 'tags must be a list of texts');
  if (value.length > MAX_TAGS) throw new HttpError(400, `at most ${MAX_TAGS} tags`);
  const out = [];
  for (const t of value) {
    if (typeof t !== 'string') throw new HttpError(400, 'tags must be a list of texts');
    const tag = normaliseTag(t);
    if (tag.length > MAX_TAG_LENGTH) throw new HttpError(400, `a tag has at most ${MAX_TAG_LENGTH} characters`);
    if (tag && !out.includes(tag)) out.push(tag);
  }
  return out;
}

function queryInt(params, name, { min, max, fallback }) {
  const text = params.get(name);
  if (text === null || text === '') return fallback;
  if (!/^[0-9]{1,15}$/.test(text)) throw new HttpError(400, `${name} must be a whole number`);
  const n = Number(text);
  if (n < min || n > max) throw new HttpError(400, `${name} must be from ${min} to ${max}`);
  return n;
}

class AgentApi {
  /** @param {{appDir: string, env?: object, store: any, archive: any, backend: any, credentials?: () => any, notify?: (p: object) => void, log?: (m: string) => void, deps?: object}} o */
  constructor(o) {
    this.o = o;
    this.log = o.log || (() => {});
    this.server = null;
    this.port = null;
    this.tokenDigest = null;
    this.discovery = path.join(o.appDir, DISCOVERY_FILE);
    this.removeOnExit = () => this.removeDiscovery();
    this.starting = null;
  }

  settings() {
    const s = readSection(this.o.appDir, 'localApi');
    return {
      enabled: s.enabled === true,
      port: Number.isInteger(s.port) && s.port > 0 && s.port < 65536 ? s.port : DEFAULT_PORT,
      token: typeof s.token === 'string' && s.token.length >= 32 ? s.token : null,
    };
  }

  save(change) {
    return updateSection(this.o.appDir, 'localApi', (s) => ({ ...s, ...change }));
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

  /** Starts the server again after an engine restart when it was on. */
  resume() {
    const s = this.settings();
    if (!s.enabled) return Promise.resolve();
    const token = s.token || this.save({ token: newToken() }).token;
    return this.listen(s.port, token).catch((err) => this.log(`agent API not started on port ${s.port}: ${err.message}`));
  }

  /** local_api_configure: {enabled, port} or {regenerate_token: true}. */
  async configure(args) {
    if (this.starting) await this.starting.catch(() => {});
    if (args.regenerate_token === true) {
      const { token } = this.save({ token: newToken() });
      if (this.server) {
        this.tokenDigest = digest(token);
        this.writeDiscovery(token);
      }
      return this.status();
    }
    if (typeof args.enabled !== 'boolean') throw new Error('enabled must be true or false');
    const port = args.port === undefined || args.port === null || args.port === 0 || args.port === '' ? DEFAULT_PORT : validPort(args.port);
    if (!args.enabled) {
      await this.close();
      this.save({ enabled: false, port });
      return this.status();
    }
    const token = this.settings().token || this.save({ token: newToken() }).token;
    if (!this.server || this.port !== port) {
      // The new server listens before the old one stops: a port that cannot
      // be had leaves the running server as it was.
      await this.listen(port, token);
    }
    this.save({ enabled: true, port });
    return this.status();
  }

  listen(port, token) {
    const run = async () => {
      const server = http.createServer({ requestTimeout: 60000, headersTimeout: 15000, keepAliveTimeout: 5000 }, (req, res) => this.handle(req, res, server));
      await new Promise((resolve, reject) => {
        server.once('error', (err) => reject(new Error(err.code === 'EADDRINUSE' ? `port ${port} is already in use` : err.code === 'EACCES' ? `port ${port} needs privileges this user lacks` : err.message)));
        server.listen({ host: HOST, port, exclusive: true }, resolve);
      });
      server.on('error', (err) => this.log(`agent API: ${err.message}`));
      const old = this.server;
      this.server = server;
      this.port = server.address().port;
      this.tokenDigest = digest(token);
      if (old) await closeServer(old);
      this.writeDiscovery(token);
      process.removeListener('exit', this.removeOnExit);
      process.on('exit', this.removeOnExit);
      this.log(`agent API listening on http://${HOST}:${this.port}`);
    };
    this.starting = run();
    const done = () => {
      this.starting = null;
    };
    this.starting.then(done, done);
    return this.starting;
  }

  async close() {
    const server = this.server;
    this.server = null;
    this.port = null;
    this.tokenDigest = null;
    process.removeListener('exit', this.removeOnExit);
    this.removeDiscovery();
    if (server) {
      await closeServer(server);
      this.log('agent API stopped');
    }
  }

  writeDiscovery(token) {
    const record = { url: `http://${HOST}:${this.port}`, address: HOST, port: this.port, token, pid: process.pid };
    try {
      writePrivateFile(this.discovery, JSON.stringify(record, null, 2) + '\n');
    } catch (err) {
      this.log(`agent API: cannot write ${this.discovery}: ${err.message}`);
    }
  }

  /** Removes the discovery file when it is this process's. */
  removeDiscovery() {
    try {
      const record = JSON.parse(fs.readFileSync(this.discovery, 'utf8'));
      if (record.pid === process.pid) fs.unlinkSync(this.discovery);
    } catch {
      // Missing or unreadable: nothing of ours to remove.
    }
  }

  // --- requests ------------------------------------------------------------

  async handle(req, res, server) {
    try {
      if (req.headers.origin !== undefined || req.headers['sec-fetch-site'] !== undefined) throw new HttpError(403, 'requests from web browsers are refused');
      const port = server.address() && server.address().port;
      const host = String(req.headers.host || '').toLowerCase();
      if (host !== `${HOST}:${port}` && host !== `localhost:${port}`) throw new HttpError(403, 'the Host header must name this server (127.0.0.1 and its port)');
      if (!this.authorized(req.headers.authorization)) throw new HttpError(401, 'a valid bearer token is required', { 'WWW-Authenticate': 'Bearer' });
      const body = await readBody(req);
      const url = new URL(req.url, `http://${HOST}:${port}`);
      const result = await this.route(req.method, url, body);
      reply(res, 200, result);
    } catch (err) {
      if (!(err instanceof HttpError)) this.log(`agent API: ${req.method} ${String(req.url).split('?')[0]} failed: ${err && err.stack ? err.stack : err}`);
      const status = err instanceof HttpError ? err.status : 500;
      reply(res, status, { error: err instanceof HttpError ? err.message : `internal error: ${err && err.message}` }, err.headers);
      // A body too large is not read to its end: close the connection.
      if (status === 413) res.on('finish', () => req.socket.destroy());
    }
  }

  authorized(header) {
    const m = /^Bearer ([^\s]+)$/i.exec(String(header || '').trim());
    if (!m || !this.tokenDigest) return false;
    return crypto.timingSafeEqual(digest(m[1]), this.tokenDigest);
  }

  async route(method, url, body) {
    const parts = url.pathname.split('/').slice(1);
    if (parts[0] !== 'v1') throw new HttpError(404, `no such endpoint: ${url.pathname}`);
    const only = (...methods) => {
      if (!methods.includes(method)) throw new HttpError(405, `${method} is not allowed here`, { Allow: methods.join(', ') });
    };
    if (parts.length === 2 && parts[1] === 'health') {
      only('GET');
      return { ok: true, version: this.o.env && this.o.env.KORVANE_VERSION ? this.o.env.KORVANE_VERSION : null, search: typeof this.search() === 'function' };
    }
    if (parts.length === 2 && parts[1] === 'channels') {
      only('GET');
      return { channels: await this.channels() };
    }
    if (parts.length === 2 && parts[1] === 'search') {
      only('GET');
      return this.searchPosts(url.searchParams);
    }
    if (parts.length === 4 && parts[1] === 'channels') {
      let segment;
      try {
        segment = decodeURIComponent(parts[2]);
      } catch {
        throw new HttpError(400, 'the channel handle is not valid URL text');
      }
      const handle = canonicalHandle(segment);
      if (!handle) throw new HttpError(400, `not a channel handle: ${segment}`);
      switch (parts[3]) {
        case 'posts':
          only('GET');
          return this.posts(handle, url.searchParams);
        case 'summary':
          only('GET');
          return this.summary(handle, url.searchParams);
        case 'refresh':
          only('POST');
          return this.refresh(handle);
        case 'tags':
          only('GET', 'PUT');
          return method === 'GET' ? this.tags(handle) : this.setTags(handle, body);
        default:
      }
    }
    throw new HttpError(404, `no such endpoint: ${url.pathname}`);
  }

  archive() {
    if (!this.o.archive) throw new HttpError(503, 'the post archive is unavailable');
    return this.o.archive;
  }

  search() {
    const deps = this.o.deps || this.o;
    return deps.search;
  }

  /** The stored channel list (records whose handle is canonical). */
  async trackedList() {
    const store = this.o.store;
    if (!store) throw new HttpError(503, 'the store is unavailable');
    let list;
    try {
      list = await store.get('channels');
    } catch (err) {
      throw new HttpError(503, `the store is unavailable: ${err.message}`);
    }
    return Array.isArray(list) ? list.filter((r) => r && typeof r === 'object' && typeof r.handle === 'string') : [];
  }

  async channels() {
    const list = await this.trackedList();
    const archived = new Map(this.o.archive ? this.o.archive.channels().map((c) => [c.handle, c]) : []);
    return list.map((r) => {
      const a = archived.get(canonicalHandle(r.handle)) || {};
      return {
        handle: r.handle,
        name: r.name ?? a.name ?? null,
        subs: typeof a.subs === 'number' ? a.subs : typeof r.subs === 'number' ? r.subs : null,
        tags: Array.isArray(r.tags) ? r.tags : [],
        posts: a.postCount || 0,
        last_seen_at: a.lastSeenAt || null,
      };
    });
  }

  /** Tracked in the channel list or present in the archive. */
  async known(handle) {
    if (this.o.archive && this.o.archive.channels().some((c) => c.handle === handle)) return true;
    const list = await this.trackedList().catch(() => []);
    return list.some((r) => canonicalHandle(r.handle) === handle);
  }

  async posts(handle, params) {
    const limit = queryInt(params, 'limit', { min: 1, max: 1000, fallback: 100 });
    const beforeId = queryInt(params, 'before_id', { min: 1, max: Number.MAX_SAFE_INTEGER, fallback: undefined });
    const sinceText = params.get('since');
    let since;
    if (sinceText) {
      const t = Date.parse(sinceText);
      if (!Number.isFinite(t)) throw new HttpError(400, 'since must be an ISO 8601 date-time');
      since = new Date(t).toISOString();
    }
    const posts = this.archive().posts(handle, { since, limit, beforeId });
    if (!posts.length && !(await this.known(handle))) throw new HttpError(404, `${handle} is not tracked`);
    return { handle, posts };
  }

  async summary(handle, params) {
    const range = params.get('range') || '30d';
    if (!(range in RANGES)) throw new HttpError(400, `range must be one of ${Object.keys(RANGES).join(', ')}`);
    const archive = this.archive();
    if (!(await this.known(handle))) throw new HttpError(404, `${handle} is not tracked`);
    const now = Date.now();
    const days = RANGES[range];
    const posts = archive.posts(handle, days === null ? {} : { since: new Date(now - 2 * days * DAY).toISOString() });
    const channel = archive.channels().find((c) => c.handle === handle);
    let subs = channel && typeof channel.subs === 'number' ? channel.subs : null;
    if (subs === null) {
      const record = (await this.trackedList().catch(() => [])).find((r) => canonicalHandle(r.handle) === handle);
      if (record && typeof record.subs === 'number') subs = record.subs;
    }
    return summarize({ handle, range, posts, subs, snapshots: archive.channelSnapshots(handle), now });
  }

  async searchPosts(params) {
    const search = this.search();
    if (typeof search !== 'function') throw new HttpError(501, 'content search is not available in this engine yet');
    const query = (params.get('q') || '').trim();
    if (!query) throw new HttpError(400, 'q (the search text) is required');
    if (query.length > 1000) throw new HttpError(400, 'q has at most 1000 characters');
    const k = queryInt(params, 'k', { min: 1, max: 500, fallback: 20 });
    // Over the tracked channels; every archived one when the list cannot be read.
    const list = await this.trackedList().catch(() => null);
    const handles = list ? [...new Set(list.map((r) => canonicalHandle(r.handle)).filter(Boolean))] : undefined;
    return search(handles ? { query, k, handles } : { query, k });
  }

  async refresh(handle) {
    if (!(await this.known(handle))) throw new HttpError(404, `${handle} is not tracked`);
    try {
      return await refreshChannel(this.o, handle);
    } catch (err) {
      if (err instanceof NoCredentialsError) throw new HttpError(409, err.message);
      throw new HttpError(502, err && err.message ? err.message : String(err));
    }
  }

  async tags(handle) {
    const record = (await this.trackedList()).find((r) => canonicalHandle(r.handle) === handle);
    if (!record) throw new HttpError(404, `${handle} is not tracked`);
    return { handle, tags: Array.isArray(record.tags) ? record.tags : [] };
  }

  async setTags(handle, body) {
    let value;
    try {
      value = JSON.parse(body.toString('utf8'));
    } catch {
      throw new HttpError(400, 'the body must be JSON: {"tags": [...]}');
    }
    if (!value || typeof value !== 'object' || !('tags' in value)) throw new HttpError(400, 'the body must be JSON: {"tags": [...]}');
    const tags = normaliseTags(value.tags);
    const list = await this.o.store.get('channels').catch((err) => {
      throw new HttpError(503, `the store is unavailable: ${err.message}`);
    });
    const i = Array.isArray(list) ? list.findIndex((r) => r && typeof r.handle === 'string' && canonicalHandle(r.handle) === handle) : -1;
    if (i < 0) throw new HttpError(404, `${handle} is not tracked`);
    list[i] = { ...list[i], tags };
    try {
      await this.o.store.set('channels', list);
    } catch (err) {
      throw new HttpError(503, `the store is unavailable: ${err.message}`);
    }
    if (this.o.notify) this.o.notify({ type: 'channels_changed' });
    return { handle, tags };
  }
}

function closeServer(server) {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

function reply(res, status, value, headers = {}) {
  if (res.headersSent) return res.destroy();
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
function readBody(req) {
  const declared = Number(req.headers['content-length']);
  if (declared > MAX_BODY) return Promise.reject(new HttpError(413, 'the body is larger than 1 MB'));
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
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

/** The agent API commands. */
function createAgentApiService(deps) {
  const api = new AgentApi({ ...deps, deps });
  api.resume();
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

module.exports = { AgentApi, createAgentApiService, DEFAULT_PORT, DISCOVERY_FILE, MCP_SHIM, normaliseTags };
