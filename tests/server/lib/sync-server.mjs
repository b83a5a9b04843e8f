// The real sync server for tests: a PostgreSQL cluster of its own
// (tools/pg-cluster.sh, a port picked at start, loopback only) and any number
// of korvane-server processes on it, each on a port it picks itself.
//
//   const world = await startSyncWorld({ processes: 2, env: {} });
//   world.urls / world.url          the processes' base addresses
//   world.cli('node', 'add', 'n1')  runs the command-line tool; resolves with its output
//   await world.nodeToken('n1') / world.readerToken('r1')
//   await world.read(path, token)   GET on a reading route: {status, body}
//   await world.stopServer(i, 'SIGKILL'); await world.close();
import { execFile, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const buildDir = process.env.KORVANE_BUILD_DIR ? resolve(process.env.KORVANE_BUILD_DIR) : join(repoRoot, 'build');
export const serverBinary = join(buildDir, 'server', 'korvane-server');
const clusterScript = join(repoRoot, 'tools', 'pg-cluster.sh');

/** Why the sync server tests cannot run here, or false when they can. */
export function syncServerMissing() {
  if (!existsSync(serverBinary)) return `${serverBinary} missing (make server)`;
  const pg = existsSync('/usr/lib/postgresql') && readdirSync('/usr/lib/postgresql').some((v) => existsSync(`/usr/lib/postgresql/${v}/bin/initdb`));
  return pg ? false : 'PostgreSQL is not installed (tools/install-deps.sh)';
}

/** Starts one server process on `databaseUrl`; resolves once it listens. */
export function startServerProcess(databaseUrl, env = {}) {
  const child = spawn(serverBinary, [], {
    env: { ...process.env, DATABASE_URL: databaseUrl, KORVANE_SERVER_PORT: '0', KORVANE_SERVER_THREADS: '24', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let err = '';
  child.stderr.on('data', (c) => {
    err += c;
    if (process.env.KORVANE_SERVER_TEST_LOG) process.stderr.write(c);
  });
  return new Promise((resolveStart, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`korvane-server did not start: ${err}`)), 30000);
    child.stdout.on('data', (c) => {
      out += c;
      const m = /listening on (http:\/\/\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolveStart({
          url: m[1],
          process: child,
          stderr: () => err,
          stop(signal = 'SIGTERM') {
            if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
            return new Promise((r) => {
              child.once('exit', r);
              child.kill(signal);
            });
          },
        });
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`korvane-server exited with ${code}: ${err}`));
    });
  });
}

/** A cluster and `processes` server processes on one database. */
export async function startSyncWorld({ processes = 1, env = {} } = {}) {
  // The postgres user must be able to enter the folder when the tests run as root.
  const dir = mkdtempSync(join(tmpdir(), 'korvane-pg-'));
  chmodSync(dir, 0o755);
  const cluster = join(dir, 'cluster');
  const { stdout } = await run(clusterScript, ['start', cluster], { env: { ...process.env, PG_CLUSTER_FAST: '1' } });
  const databaseUrl = stdout.trim();
  const servers = [];
  const world = {
    databaseUrl,
    servers,
    get url() {
      return servers[0].url;
    },
    get urls() {
      return servers.map((s) => s.url);
    },
    async cli(...args) {
      const { stdout: out } = await run(serverBinary, args, { env: { ...process.env, DATABASE_URL: databaseUrl } });
      return out.trim();
    },
    nodeToken: (label) => world.cli('node', 'add', label),
    readerToken: (label) => world.cli('reader', 'add', label),
    async addServer(extra = {}) {
      const s = await startServerProcess(databaseUrl, { ...env, ...extra });
      servers.push(s);
      return s;
    },
    async read(path, token, url = servers[0].url) {
      const res = await fetch(url + path, { headers: { Authorization: `Bearer ${token}` } });
      return { status: res.status, body: await res.json() };
    },
    async close() {
      await Promise.all(servers.map((s) => s.stop()));
      await run(clusterScript, ['stop', cluster]).catch(() => {});
      rmSync(dir, { recursive: true, force: true });
    },
  };
  try {
    // Started together: the migrations must take turns.
    await Promise.all(Array.from({ length: processes }, () => world.addServer()));
  } catch (e) {
    await world.close();
    throw e;
  }
  return world;
}

/** Sends one request with a bearer token and a JSON body; resolves with {status, body}. */
export async function call(url, method, token, body) {
  const res = await fetch(url, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed = null;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = text;
  }
  return { status: res.status, body: parsed };
}

/** Waits until the async `test()` holds, polling every 50 ms; fails after `ms`. */
export async function eventually(test, ms = 10000, what = 'the condition') {
  const end = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
