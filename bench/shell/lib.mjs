// Runs the shell and the bare reference window to their DOMContentLoaded exit,
// measuring wall time and the peak resident memory of each process tree.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.KORVANE_BUILD_DIR ? resolve(process.env.KORVANE_BUILD_DIR) : join(root, 'build');

export const programs = {
  korvane: { command: join(build, 'korvane'), args: [] },
  bare: {
    command: join(build, 'bench', 'shell_bare_window'),
    args: [join(build, 'ui-dist', 'index.html')],
  },
};

export function checkPrerequisites() {
  for (const { command } of Object.values(programs)) {
    if (!existsSync(command)) throw new Error(`${command} is missing: run make build`);
  }
  if (!process.env.DISPLAY) throw new Error('DISPLAY is not set: run through tools/bench-all.sh');
}

function childrenMap() {
  const map = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      if (!map.has(ppid)) map.set(ppid, []);
      map.get(ppid).push(Number(entry));
    } catch {
      // gone
    }
  }
  return map;
}

// The program and its WebKit helper processes (the engine is not part of the window).
function windowProcesses(pid) {
  const map = childrenMap();
  const out = [pid];
  const walk = (p) => {
    for (const c of map.get(p) ?? []) {
      let comm = '';
      try {
        comm = readFileSync(`/proc/${c}/comm`, 'utf8').trim();
      } catch {
        continue;
      }
      if (comm.startsWith('WebKit')) out.push(c);
      walk(c);
    }
  };
  walk(pid);
  return out;
}

/** The process and all its descendants. */
export function processTree(pid) {
  const map = childrenMap();
  const out = [pid];
  const walk = (p) => {
    for (const c of map.get(p) ?? []) {
      out.push(c);
      walk(c);
    }
  };
  walk(pid);
  return out;
}

/** Proportional set size of one process in kB (0 when it is gone). */
export function pssKb(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

/** The command name of a process ('' when it is gone). */
export function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

function peakKb(pid) {
  try {
    const m = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

/**
 * One run to the DOMContentLoaded exit (or the exit `env` asks for, such as
 * KORVANE_EXIT_WHEN_SHOWN): { ms, peakKb }. The run gets a fresh HOME, filled
 * by `prepareHome(home)` before the clock starts.
 */
export function runOnce(name, { sampleMemory = false, env: extraEnv = {}, prepareHome = () => {} } = {}) {
  const { command, args } = programs[name];
  const home = mkdtempSync(join(tmpdir(), 'korvane-bench-'));
  prepareHome(home);
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    KORVANE_EXIT_AFTER_LOAD: '1',
    KORVANE_ENGINE_BACKEND: 'sim',
    NO_AT_BRIDGE: '1',
    // The update check at start-up stays on this machine: a closed loopback port.
    KORVANE_UPDATE_ENDPOINT: 'https://127.0.0.1:1/latest.json',
    ...extraEnv,
  };
  delete env.KORVANE_APP_DIR;
  delete env.APPDATA;
  return new Promise((resolveRun, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => {
      stderr = (stderr + chunk).slice(-4000);
    });
    const peaks = new Map();
    let timer = null;
    if (sampleMemory) {
      timer = setInterval(() => {
        for (const pid of windowProcesses(child.pid)) {
          peaks.set(pid, Math.max(peaks.get(pid) ?? 0, peakKb(pid)));
        }
      }, 5);
    }
    const watchdog = setTimeout(() => child.kill('SIGKILL'), 60000);
    child.on('exit', (code, signal) => {
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      clearTimeout(watchdog);
      if (timer) clearInterval(timer);
      // WebKit's helpers may still be writing their caches as they end.
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch {
        // left in the temporary folder
      }
      if (code !== 0) return reject(new Error(`${name} ended with ${code ?? signal}\n${stderr}`));
      let sum = 0;
      for (const kb of peaks.values()) sum += kb;
      resolveRun({ ms, peakKb: sum });
    });
  });
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
