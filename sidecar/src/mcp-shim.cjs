#!/usr/bin/env node
'use strict';
// Korvane's tools for AI agents: a Model Context Protocol server on standard
// input and output that forwards each tool call to the engine's local agent
// API. It finds the API's address and token in the discovery file the engine
// writes while the API runs (agent-api.json in the application data
// directory), read again on every call, so a new token or port needs no
// restart here.
//
//   claude mcp add korvane -- node /path/to/sidecar/mcp-shim.cjs

const fs = require('node:fs');
const path = require('node:path');
const { McpServer } = require('@modelcontextprotocol/sdk/server/mcp.js');
const { StdioServerTransport } = require('@modelcontextprotocol/sdk/server/stdio.js');
const { z } = require('zod');
const { appDataDir } = require('./lib/appdir.cjs');
// dist/ sits beside package.json in the engine folder.
const { version } = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));

const NOT_RUNNING = "Korvane's agent API is not running. Start Korvane and turn the server on in Settings → Agent API.";
const REFRESH_TIMEOUT_MS = 120000;
const READ_TIMEOUT_MS = 30000;

class ToolError extends Error {}

/** {url, token} of the running API, from the discovery file. */
function discover(env = process.env) {
  const file = path.join(appDataDir(env), 'agent-api.json');
  let record;
  try {
    record = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    throw new ToolError(NOT_RUNNING);
  }
  if (!record || typeof record.token !== 'string' || !Number.isInteger(record.port)) throw new ToolError(`${file} is not a discovery file of Korvane's agent API`);
  if (Number.isInteger(record.pid)) {
    try {
      process.kill(record.pid, 0);
    } catch (err) {
      if (err.code === 'ESRCH') throw new ToolError(NOT_RUNNING);
    }
  }
  // The token goes to this computer's loopback address and nowhere else,
  // whatever the file says.
  return { url: `http://127.0.0.1:${record.port}`, token: record.token };
}

/** Calls the agent API; resolves with its JSON answer or throws a ToolError with its message. */
async function callApi(method, route, { query, body, timeout = READ_TIMEOUT_MS } = {}) {
  const { url, token } = discover();
  const qs = new URLSearchParams();
  for (const [k, v] of Object.entries(query || {})) if (v !== undefined && v !== null && v !== '') qs.set(k, String(v));
  const target = `${url}${route}${qs.size ? `?${qs}` : ''}`;
  let res;
  try {
    res = await fetch(target, {
      method,
      headers: { Authorization: `Bearer ${token}`, Accept: 'application/json', ...(body ? { 'Content-Type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
      redirect: 'error',
      signal: AbortSignal.timeout(timeout),
    });
  } catch (err) {
    const code = err && err.cause && err.cause.code;
    throw new ToolError(code === 'ECONNREFUSED' ? NOT_RUNNING : `cannot reach Korvane's agent API: ${code || (err && err.message)}`);
  }
  const value = await res.json().catch(() => null);
  if (!res.ok) throw new ToolError(value && typeof value.error === 'string' ? `${value.error} (HTTP ${res.status})` : `HTTP ${res.status}`);
  return value;
}

const channelPath = (handle) => `/v1/channels/${encodeURIComponent(handle.replace(/^@+/, ''))}`;

/** A tool handler that answers the API's JSON as text, or the failure as a tool error. */
const tool = (fn) => async (args) => {
  try {
    const value = await fn(args || {});
    return { content: [{ type: 'text', text: JSON.stringify(value, null, 2) }] };
  } catch (err) {
    if (!(err instanceof ToolError)) throw err;
    return { content: [{ type: 'text', text: err.message }], isError: true };
  }
};

const handle = z.string().min(1).max(200).describe('Channel handle, such as "@name" or "name"');

function createShim() {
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
function main() {
  createShim()
    .connect(new StdioServerTransport())
    .catch((err) => {
      process.stderr.write(`korvane mcp shim: ${err && err.stack ? err.stack : err}\n`);
      process.exit(1);
    });
}

module.exports = { createShim, discover, main };
