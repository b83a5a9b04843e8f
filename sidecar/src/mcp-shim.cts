// Korvane's tools for AI agents: a Model Context Protocol server on standard
// input and output that forwards each tool call to the engine's local agent
// API. It finds the API's address and token in the discovery file the engine
// writes while the API runs (agent-api.json in the application data
// directory), read again on every call, so a new token or port needs no
// restart here. Before the token is sent, the listener on the file's port
// must prove it is the engine start the file names (lib/services/discovery):
// a file left behind by an engine that is gone never leads the token to
// whatever listens on its port now. No result or log carries the token.
//
//   claude mcp add korvane -- node /path/to/sidecar/mcp-shim.cjs

import fs from 'node:fs';
import path from 'node:path';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { z } from 'zod';
import { appDataDir } from './lib/appdir.cjs';
import { discoveryPath, proofMatches, randomId, readDiscovery, HELLO_ROUTE } from './lib/services/discovery.cjs';
import { fetchBounded, jsonOf, ServiceError, type Limits } from './lib/services/http.cjs';

// dist/ sits beside package.json in the engine folder.
const { version } = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8')) as { version: string };

const NOT_RUNNING = "Korvane's agent API is not running. Start Korvane and turn the server on in Settings → Agent API.";
const STALE = `${NOT_RUNNING} (The discovery file names an engine that no longer answers; whatever listens on its port now was not sent anything.)`;
const REFRESH_TIMEOUT_MS = 120000;
const READ_TIMEOUT_MS = 30000;
const HELLO_TIMEOUT_MS = 5000;
// The API's answers: a thousand posts fit easily.
const MAX_ANSWER = 64 * 1024 * 1024;
// A token is one word of printable ASCII (the engine makes 43 characters).
const TOKEN = /^[\x21-\x7e]{16,512}$/;
const INSTANCE = /^[A-Za-z0-9_-]{16,128}$/;

/** A failure the agent is told as the tool's result. */
class ToolError extends Error {}

interface Api {
  url: string;
  token: string;
}

type Env = Record<string, string | undefined>;

/** Every occurrence of `token` in `text` replaced, and so is any of its lines. */
export function redact(text: string, token: string | null): string {
  if (!token) return text;
  let out = text;
  for (const part of [token, ...token.split(/[\r\n]+/)]) if (part.length >= 8) out = out.split(part).join('[token]');
  return out;
}

function field(record: unknown, key: string): unknown {
  return record && typeof record === 'object' ? (record as Record<string, unknown>)[key] : undefined;
}

/** {url, token} of the running API, from the discovery file, its listener proven to be the engine the file names. */
export async function discover(env: Env = process.env): Promise<Api> {
  const appDir = appDataDir(env);
  const file = discoveryPath(appDir);
  const record = readDiscovery(appDir);
  if (record === null) throw new ToolError(NOT_RUNNING);
  const token = field(record, 'token');
  const port = field(record, 'port');
  const instance = field(record, 'instance');
  const pid = field(record, 'pid');
  if (typeof port !== 'number' || !Number.isInteger(port) || port < 1 || port > 65535) throw new ToolError(`${file} is not a discovery file of Korvane's agent API`);
  if (typeof token !== 'string' || !TOKEN.test(token)) {
    throw new ToolError(`${file} holds no usable token (one word of printable characters). Turn the agent API off and on in Korvane's Settings → Agent API.`);
  }
  if (typeof instance !== 'string' || !INSTANCE.test(instance)) throw new ToolError(`${file} was written by an older Korvane. Restart Korvane.`);
  if (typeof pid === 'number' && Number.isInteger(pid)) {
    try {
      process.kill(pid, 0);
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code === 'ESRCH') throw new ToolError(NOT_RUNNING);
    }
  }
  // The token goes to this computer's loopback address and nowhere else,
  // whatever the file says, and only after the listener there proved it holds it.
  const url = `http://127.0.0.1:${port}`;
  const challenge = randomId();
  const limits: Limits = { maxBytes: 64 * 1024, timeoutMs: HELLO_TIMEOUT_MS, what: "Korvane's agent API" };
  let answer;
  try {
    answer = await fetchBounded(`${url}${HELLO_ROUTE}?challenge=${challenge}`, { headers: { Accept: 'application/json' } }, limits);
  } catch (err) {
    throw new ToolError(err instanceof ServiceError && err.code === 'ECONNREFUSED' ? NOT_RUNNING : STALE);
  }
  if (answer.status !== 200 || !proofMatches(token, instance, challenge, field(jsonOf(answer), 'proof'))) throw new ToolError(STALE);
  return { url, token };
}

interface CallOptions {
  query?: Record<string, unknown>;
  body?: unknown;
  timeout?: number;
}

/** Calls the agent API; resolves with its JSON answer or throws a ToolError with its message. */
async function callApi(method: string, route: string, { query, body, timeout = READ_TIMEOUT_MS }: CallOptions = {}): Promise<unknown> {
  const { url, token } = await discover();
  const qs = new URLSearchParams();
  for (const [k, v] of Object.entries(query || {})) if (v !== undefined && v !== null && v !== '') qs.set(k, String(v));
  const target = `${url}${route}${qs.size ? `?${qs}` : ''}`;
  const limits: Limits = { maxBytes: MAX_ANSWER, timeoutMs: timeout, what: "Korvane's agent API" };
  let answer;
  try {
    answer = await fetchBounded(
      target,
      {
        method,
        headers: { Authorization: `Bearer ${token}`, Accept: 'application/json', ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}) },
        body: body !== undefined ? JSON.stringify(body) : undefined,
      },
      limits,
    );
  } catch (err) {
    const message = err instanceof ServiceError ? (err.code === 'ECONNREFUSED' ? NOT_RUNNING : err.message) : "cannot reach Korvane's agent API";
    throw new ToolError(redact(message, token));
  }
  const value = jsonOf(answer);
  if (answer.status < 200 || answer.status > 299) {
    const error = field(value, 'error');
    throw new ToolError(redact(typeof error === 'string' ? `${error} (HTTP ${answer.status})` : `HTTP ${answer.status}`, token));
  }
  return value ?? null;
}

const channelPath = (handle: string) => `/v1/channels/${encodeURIComponent(handle.replace(/^@+/, ''))}`;

/** The token of the discovery file as it stands, to keep it out of texts; null when there is none. */
function currentToken(): string | null {
  const token = field(readDiscovery(appDataDir(process.env)), 'token');
  return typeof token === 'string' && token ? token : null;
}

/**
 * A tool handler that answers the API's JSON as text, or any failure as a
 * tool error whose text never holds the token.
 */
const tool =
  <A,>(fn: (args: A) => Promise<unknown>) =>
  async (args: A) => {
    try {
      const value = await fn(args || ({} as A));
      return { content: [{ type: 'text' as const, text: JSON.stringify(value, null, 2) }] };
    } catch (err) {
      const text = err instanceof ToolError ? err.message : `the tool failed: ${(err as Error)?.message || String(err)}`;
      return { content: [{ type: 'text' as const, text: redact(text, currentToken()) }], isError: true };
    }
  };

const handle = z.string().min(1).max(200).describe('Channel handle, such as "@name" or "name"');

export function createShim(): McpServer {
  const server = new McpServer({ name: 'korvane', version });

  server.registerTool(
    'korvane_health',
    { title: 'Korvane status', description: "Checks that Korvane's agent API is reachable; tells its version and whether content search is available." },
    tool(() => callApi('GET', '/v1/health')),
  );
  server.registerTool(
    'list_channels',
    {
      title: 'Tracked channels',
      description: 'The Telegram channels tracked in Korvane with their subscriber counts, tags, archived post counts and when they were last fetched.',
    },
    tool(() => callApi('GET', '/v1/channels')),
  );
  server.registerTool(
    'get_posts',
    {
      title: 'Channel posts',
      description: "Archived posts of a channel, newest first, with views, forwards, reactions and replies. Page back with before_id (the lowest raw_id you have).",
      inputSchema: {
        handle,
        since: z.string().optional().describe('Only posts published at or after this ISO 8601 date-time'),
        limit: z.number().int().min(1).max(1000).optional().describe('How many posts at most (default 100)'),
        before_id: z.number().int().min(1).optional().describe('Only posts with a message id below this one'),
      },
    },
    tool(({ handle: h, since, limit, before_id }) => callApi('GET', `${channelPath(h)}/posts`, { query: { since, limit, before_id } })),
  );
  server.registerTool(
    'channel_summary',
    {
      title: 'Channel key figures',
      description:
        'Key figures of a channel over a range, with the previous range of equal length: posts, average views, engagement rate (views per subscriber), share rate, reactions per post and their changes.',
      inputSchema: { handle, range: z.enum(['24h', '7d', '30d', '90d', 'all']).optional().describe('Range (default 30d)') },
    },
    tool(({ handle: h, range }) => callApi('GET', `${channelPath(h)}/summary`, { query: { range } })),
  );
  const range = z.enum(['24h', '7d', '30d', '90d', 'all']).optional().describe('Range (default 30d)');
  server.registerTool(
    'channel_sources',
    {
      title: 'Sources of a channel',
      description:
        'The channels a channel forwards from and mentions over a range: forwards, mentions, posts, share of its posts and the views those posts earned; forwards from hidden senders counted apart.',
      inputSchema: { handle, range },
    },
    tool(({ handle: h, range: r }) => callApi('GET', `${channelPath(h)}/sources`, { query: { range: r } })),
  );
  server.registerTool(
    'channel_cited_by',
    {
      title: 'Who cites a channel',
      description: 'The tracked channels whose posts forward from or mention a channel over a range, with counts and their three newest such posts.',
      inputSchema: { handle, range },
    },
    tool(({ handle: h, range: r }) => callApi('GET', `${channelPath(h)}/cited_by`, { query: { range: r } })),
  );
  server.registerTool(
    'network',
    {
      title: 'Channel network',
      description: 'Every tracked channel and its top ten sources as nodes, with edges weighted by forwards plus mentions over a range.',
      inputSchema: { range },
    },
    tool(({ range: r }) => callApi('GET', '/v1/network', { query: { range: r } })),
  );
  server.registerTool(
    'search_posts',
    {
      title: 'Search posts by meaning',
      description: 'Semantic search over the posts of all tracked channels. Needs a verified AI key in Korvane.',
      inputSchema: {
        query: z.string().min(1).max(1000).describe('What to look for, in plain words'),
        k: z.number().int().min(1).max(500).optional().describe('How many results at most (default 20)'),
      },
    },
    tool(({ query, k }) => callApi('GET', '/v1/search', { query: { q: query, k } })),
  );
  server.registerTool(
    'refresh_channel',
    {
      title: 'Refresh a channel',
      description: "Fetches a tracked channel's new posts and current figures from Telegram on the user's account and adds them to the archive.",
      inputSchema: { handle },
    },
    tool(({ handle: h }) => callApi('POST', `${channelPath(h)}/refresh`, { timeout: REFRESH_TIMEOUT_MS })),
  );
  server.registerTool(
    'get_tags',
    { title: 'Channel tags', description: 'The tags (groups) of a tracked channel.', inputSchema: { handle } },
    tool(({ handle: h }) => callApi('GET', `${channelPath(h)}/tags`)),
  );
  server.registerTool(
    'set_tags',
    {
      title: 'Set channel tags',
      description: 'Replaces the tags (groups) of a tracked channel. Tags are stored trimmed and in lower case, without repeats; Korvane shows the change at once.',
      inputSchema: { handle, tags: z.array(z.string().max(64)).max(64).describe('The complete new list of tags') },
    },
    tool(({ handle: h, tags }) => callApi('PUT', `${channelPath(h)}/tags`, { body: { tags } })),
  );
  return server;
}

/** Serves the shim on standard input and output (the launcher mcp-shim.cjs calls it). */
export function main(): void {
  createShim()
    .connect(new StdioServerTransport())
    .catch((err: unknown) => {
      process.stderr.write(`korvane mcp shim: ${err instanceof Error && err.stack ? err.stack : String(err)}\n`);
      process.exit(1);
    });
}
