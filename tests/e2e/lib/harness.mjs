// End-to-end harness: starts Korvane under WebKitWebDriver in a fresh HOME and
// hands back a webdriverio browser attached to the main web view.
//
//   const app = await startKorvane({ name: 'dashboard', env: {}, args: [], home });
//   app.browser / app.home / app.appDir / app.display (the X display in use)
//   await app.screenshot('dashboard-open');   // build/screenshots/dashboard-open.png
//   await app.restart();                      // same HOME, fresh process
//   await app.stop();                         // keeps HOME unless { removeHome: true }
//
// Note: WebKit's automation treats an async script result object that has an
// `error` key as a script error; return failures under another key.
//
// Works with DISPLAY already set (tools/test-all.sh starts one Xvfb) and starts
// its own Xvfb otherwise. Every instance uses its own free ports.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { remote } from 'webdriverio';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = process.env.KORVANE_BUILD_DIR
  ? resolve(process.env.KORVANE_BUILD_DIR)
  : join(repoRoot, 'build');
export const screenshotDir = join(buildDir, 'screenshots');
const binary = join(buildDir, 'korvane');

/** A TCP port nobody listens on right now (loopback). */
export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Starts Xvfb on a display it picks itself; resolves with { display, process }. */
function startXvfb() {
  return new Promise((resolveX, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let out = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), 15000);
    xvfb.stdio[3].on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolveX({ display: `:${out.trim()}`, process: xvfb });
      }
    });
    xvfb.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
  });
}

async function waitForDriver(port, driver, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error('WebKitWebDriver did not start listening');
}

/** Pids of every live descendant of `pid`. */
export function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (p) => {
    for (const c of children.get(p) ?? []) {
      out.push(c);
      walk(c);
    }
  };
  walk(pid);
  return out;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function terminate(pids, graceMs = 3000) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  const deadline = Date.now() + graceMs;
  while (pids.some(alive) && Date.now() < deadline) await sleep(50);
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

/** The environment the shell runs in: the caller's, a fresh HOME, the sim engine. */
function shellEnv(home, display, extra) {
  const env = { ...process.env };
  delete env.KORVANE_APP_DIR;
  delete env.APPDATA;
  Object.assign(env, {
    HOME: home,
    DISPLAY: display,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_CONFIG_HOME: join(home, '.config'),
    KORVANE_ENGINE_BACKEND: 'sim',
    NO_AT_BRIDGE: '1',
    // The update check at start-up stays on this machine: a closed loopback port.
    KORVANE_UPDATE_ENDPOINT: 'https://127.0.0.1:1/latest.json',
    ...extra,
  });
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];
  return env;
}

/**
 * Starts Korvane and attaches a WebDriver session to its main web view.
 * `program` starts another executable than the build's (an installed one, or a
 * benchmark's reference window); it is started with `--automation` and `args`.
 * @param {{name?: string, env?: Record<string,string|undefined>, args?: string[], home?: string, program?: string}} options
 */
export async function startKorvane({ name = 'app', env = {}, args = [], home, program = binary } = {}) {
  if (!existsSync(program)) throw new Error(`${program} is missing: run \`make build\` first`);
  const app = new KorvaneApp({ name, env, args, home, program });
  await app.start();
  return app;
}

class KorvaneApp {
  constructor({ name, env, args, home, program }) {
    this.name = name;
    this.program = program;
    this.env = env;
    this.args = args;
    this.home = home ?? mkdtempSync(join(tmpdir(), `korvane-e2e-${name.replace(/[^\w-]/g, '_')}-`));
    // The application data directory the shell's XDG_DATA_HOME (above) gives.
    this.appDir = join(this.home, '.local', 'share', 'Korvane');
    this.browser = null;
    this.driver = null;
    this.xvfb = null;
    this.driverLog = '';
  }

  async start() {
    let display = process.env.DISPLAY;
    if (!display) {
      this.xvfb = await startXvfb();
      display = this.xvfb.display;
    }
    this.display = display;
    const port = await freePort();
    const env = shellEnv(this.home, display, this.env);
    this.driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const keepLog = (chunk) => {
      this.driverLog = (this.driverLog + chunk).slice(-20000);
    };
    this.driver.stdout.on('data', keepLog);
    this.driver.stderr.on('data', keepLog);
    try {
      await waitForDriver(port, this.driver);
      this.browser = await remote({
        hostname: '127.0.0.1',
        port,
        path: '/',
        logLevel: 'error',
        connectionRetryCount: 0,
        connectionRetryTimeout: 60000,
        capabilities: {
          'webkitgtk:browserOptions': { binary: this.program, args: ['--automation', ...this.args] },
        },
      });
      await this.browser.waitUntil(
        async () => (await this.browser.execute(() => document.readyState)) === 'complete',
        { timeout: 20000, timeoutMsg: 'the page did not finish loading' },
      );
    } catch (error) {
      await this.stop();
      error.message += `\n--- WebKitWebDriver and shell output ---\n${this.driverLog}`;
      throw error;
    }
  }

  /** Saves a PNG of the page to build/screenshots/<name>.png and returns its path. */
  async screenshot(name) {
    mkdirSync(screenshotDir, { recursive: true });
    const file = join(screenshotDir, `${name}.png`);
    // The picture is the last frame drawn: let the page draw what it just
    // changed (two frames, or half a second when frames do not come).
    await this.browser
      .executeAsync((done) => {
        const timer = setTimeout(done, 500);
        requestAnimationFrame(() => requestAnimationFrame(() => (clearTimeout(timer), done())));
      })
      .catch(() => {});
    // WebKitWebDriver takes the picture after the next frame the page draws.
    // Drawn without GPU compositing (a machine without a GPU), a page that
    // changes nothing draws no frame and the request waits for ever, so a
    // corner pixel flickers by one step of alpha while the picture is taken.
    await this.browser.execute(() => {
      const tick = document.createElement('div');
      tick.id = 'korvane-e2e-frame-tick';
      tick.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647;background:#000';
      tick.animate([{ opacity: 0 }, { opacity: 0.004 }], { duration: 100, iterations: Infinity });
      document.body.appendChild(tick);
    });
    try {
      await this.browser.saveScreenshot(file);
    } finally {
      await this.browser.execute(() => document.getElementById('korvane-e2e-frame-tick')?.remove()).catch(() => {});
    }
    return file;
  }

  /** Pid of the shell process the driver started. */
  shellPid() {
    const pid = descendants(this.driver.pid).find((p) => {
      try {
        return readFileSync(`/proc/${p}/comm`, 'utf8').trim() === 'korvane';
      } catch {
        return false; // gone meanwhile
      }
    });
    if (!pid) throw new Error('the shell process was not found');
    return pid;
  }

  /** Visible top-level windows of this shell, oldest first. */
  windows() {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(this.shellPid())], { env: { ...process.env, DISPLAY: this.display } })
        .toString()
        .split('\n')
        .filter(Boolean);
    } catch {
      return []; // xdotool exits non-zero when nothing matches
    }
  }

  /** Output of the driver and the shell (stderr included) so far. */
  get log() {
    return this.driverLog;
  }

  /** Ends the session, the driver, the shell and its engine; keeps HOME unless asked. */
  async stop({ removeHome = false } = {}) {
    const driverPid = this.driver?.pid;
    const leftovers = driverPid ? descendants(driverPid) : [];
    if (this.browser) {
      try {
        await Promise.race([this.browser.deleteSession(), sleep(5000)]);
      } catch {
        // the shell may already be gone
      }
      this.browser = null;
    }
    const pids = [...(driverPid ? [driverPid] : []), ...leftovers];
    if (driverPid) pids.push(...descendants(driverPid));
    await terminate([...new Set(pids)]);
    this.driver = null;
    if (this.xvfb) {
      await terminate([this.xvfb.process.pid]);
      this.xvfb = null;
    }
    if (removeHome) rmSync(this.home, { recursive: true, force: true });
  }

  /** Stops and starts again with the same HOME. */
  async restart() {
    await this.stop();
    await this.start();
    return this;
  }
}

/** Whether the tools the harness needs are installed (for skipping on bare machines). */
export function harnessAvailable() {
  try {
    execFileSync('sh', ['-c', 'command -v WebKitWebDriver && command -v Xvfb'], { stdio: 'ignore' });
    return existsSync(binary);
  } catch {
    return false;
  }
}
