// Memory at the dashboard: proportional set size of the shell, its WebKit
// processes and the engine together, 3 s after a returning user's posts feed
// showed, against the bare WebKitGTK window (and its WebKit processes) 3 s
// after loading the same document. Both run under WebDriver the same way;
// 3 alternating runs each, medians. Target: at most 1.3 x.
//
// On a machine without a GPU the shell draws without GPU compositing and the
// bare window, with WebKit's defaults, composites in software; the bare
// window is measured a third way, with compositing off as well, and printed
// beside the ratio so both are in view.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorvane } from '../../tests/e2e/lib/harness.mjs';
import { shown, sleep } from '../../tests/e2e/lib/page.mjs';
import { checkPrerequisites, commandName, median, processTree, programs, pssKb } from './lib.mjs';
import { FEED_SHOWN, prepareReturningUser } from './returning.mjs';

checkPrerequisites();
const RUNS = 3;
const SETTLE_MS = 3000;
const user = await prepareReturningUser();

/** The program WebKitWebDriver started, by the start of its command name. */
function programPid(driverPid, name) {
  const pid = processTree(driverPid).find((p) => name.startsWith(commandName(p)) && commandName(p) !== '');
  if (!pid) throw new Error(`${name} is not running under the driver`);
  return pid;
}

/** PSS of a process tree by command name, in kB. */
function treePss(root) {
  const parts = {};
  for (const pid of processTree(root)) {
    const name = commandName(pid);
    parts[name] = (parts[name] ?? 0) + pssKb(pid);
  }
  return parts;
}

async function measure(name) {
  let app;
  let home;
  if (name === 'korvane') {
    home = mkdtempSync(join(tmpdir(), 'korvane-bench-memory-'));
    user.copyInto(home);
    app = await startKorvane({ name: 'bench-memory', home });
    await shown(app.browser, FEED_SHOWN, 60000);
  } else {
    const env = name === 'bareNoCompositing' ? { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } : {};
    app = await startKorvane({ name: 'bench-memory-bare', program: programs.bare.command, args: programs.bare.args, env });
  }
  try {
    await sleep(SETTLE_MS);
    const root = programPid(app.driver.pid, name === 'korvane' ? 'korvane' : 'shell_bare_window');
    return treePss(root);
  } finally {
    await app.stop({ removeHome: true });
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const totals = { korvane: [], bare: [], bareNoCompositing: [] };
const lastParts = {};
try {
  for (let i = 0; i < RUNS; i++) {
    for (const name of i % 2 ? ['bareNoCompositing', 'bare', 'korvane'] : ['korvane', 'bare', 'bareNoCompositing']) {
      const parts = await measure(name);
      lastParts[name] = parts;
      totals[name].push(Object.values(parts).reduce((a, b) => a + b, 0));
    }
  }
} finally {
  user.remove();
}
const mib = (kb) => (kb / 1024).toFixed(1);
const show = (parts) => Object.entries(parts).map(([n, kb]) => `${n} ${mib(kb)}`).join(', ');
const k = median(totals.korvane);
const b = median(totals.bare);
const bn = median(totals.bareNoCompositing);
console.log(`korvane at the dashboard: median PSS ${mib(k)} MiB (last run: ${show(lastParts.korvane)})`);
console.log(`bare window, same document: median PSS ${mib(b)} MiB (last run: ${show(lastParts.bare)})`);
console.log(
  `bare window, same document, compositing off: median PSS ${mib(bn)} MiB (last run: ${show(lastParts.bareNoCompositing)}); korvane/that ${(k / bn).toFixed(3)}`,
);
console.log(`memory at the dashboard ratio korvane/bare: ${(k / b).toFixed(3)} (target <= 1.3)`);
