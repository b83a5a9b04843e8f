// The installable forms as a person gets them: the Debian package passes
// lintian and its tree starts; the archive installs into a home without root,
// updates itself in place to a newer version and starts again.
//
// Packages are made here with a key pair of the test's own: the build is
// relinked with that key compiled in for the duration and relinked back after.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, harnessAvailable, repoRoot, startKorvane } from '../e2e/lib/harness.mjs';
import { shown } from '../e2e/lib/page.mjs';
import { startUpdateHost } from '../fixtures/update-host/host.mjs';

const tools = ['dpkg-deb', 'fakeroot', 'lintian', 'minisign', 'rsvg-convert', 'desktop-file-validate'];
const missing = tools.filter((t) => {
  try {
    execFileSync('sh', ['-c', `command -v ${t}`], { stdio: 'ignore' });
    return false;
  } catch {
    return true;
  }
});
const skip = !harnessAvailable() ? 'build/korvane, WebKitWebDriver or Xvfb missing'
  : missing.length ? `missing: ${missing.join(', ')}` : false;

const run = (cmd, args, options = {}) =>
  execFileSync(cmd, args, { cwd: repoRoot, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options });
const marker = (tree) => JSON.parse(readFileSync(join(tree, 'korvane-tree.json'), 'utf8'));
const relink = (keyFile) => {
  run('cmake', ['-S', '.', '-B', buildDir, `-DKORVANE_UPDATE_PUBLIC_KEY_FILE=${keyFile}`]);
  run('cmake', ['--build', buildDir, '--target', 'korvane']);
};

describe('packages', { skip, timeout: 1_200_000 }, () => {
  let work;
  let host;
  let deb;
  let archive;
  const apps = [];
  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'korvane-package-'));
    run('minisign', ['-G', '-W', '-f', '-p', join(work, 'test.pub'), '-s', join(work, 'test.sec')]);
    writeFileSync(join(work, 'test.line'), readFileSync(join(work, 'test.pub')).toString('base64') + '\n');
    relink(join(work, 'test.line'));

    const www = join(work, 'www');
    mkdirSync(www);
    host = await startUpdateHost(www);
    const env = {
      ...process.env,
      KORVANE_SIGNING_KEY: join(work, 'test.sec'),
      KORVANE_PACKAGE_FAST: '1',
      KORVANE_UPDATE_BASE_URL: host.url('').replace(/\/$/, ''),
    };
    run('tools/package/package.sh', [buildDir], { env: { ...env, KORVANE_PACKAGE_DIST: join(work, 'dist') } });
    run('tools/package/package.sh', [buildDir], {
      env: { ...env, KORVANE_PACKAGE_DIST: www, KORVANE_PACKAGE_VERSION: '1.5.3', KORVANE_PACKAGE_ONLY: 'archive' },
    });
    deb = join(work, 'dist', 'korvane_1.5.2_amd64.deb');
    archive = join(work, 'dist', 'Korvane-1.5.2-linux-x86_64.tar.gz');
  });
  after(async () => {
    for (const app of apps) await app.stop();
    await host?.stop();
    relink('');
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('makes the Debian package, the archive, its signature and the manifest', () => {
    for (const file of [deb, archive, `${archive}.minisig`, join(work, 'dist', 'latest.json')]) {
      assert.ok(existsSync(file), file);
    }
    run('minisign', ['-V', '-q', '-p', join(work, 'test.pub'), '-m', archive]);
    const manifest = JSON.parse(readFileSync(join(work, 'www', 'latest.json'), 'utf8'));
    assert.equal(manifest.version, '1.5.3');
    assert.equal(manifest.platforms['linux-x86_64'].url, host.url('Korvane-1.5.3-linux-x86_64.tar.gz'));
    assert.equal(manifest.platforms['linux-x86_64'].size, statSync(join(work, 'www', 'Korvane-1.5.3-linux-x86_64.tar.gz')).size, 'the size that caps the download');
    const info = run('dpkg-deb', ['-f', deb, 'Package', 'Version', 'Architecture', 'Depends']);
    assert.match(info, /^Package: korvane\nVersion: 1\.5\.2\nArchitecture: amd64\nDepends: .*libwebkit2gtk-4\.1-0/);
  });

  it('lintian finds no error and no warning that is not overridden with its reason', () => {
    const out = run('lintian', ['--fail-on', 'error,warning', '--tag-display-limit', '0', deb]);
    assert.doesNotMatch(out, /^[EW]: /m, out);
  });

  it('the Debian package carries only what runs, and a manual page', () => {
    const files = run('dpkg-deb', ['-c', deb], { maxBuffer: 64 * 1024 * 1024 })
      .split('\n')
      .filter(Boolean)
      .map((line) => line.slice(line.indexOf('./') + 1).replace(/ -> .*$/, ''));
    const unwanted = files.filter((f) => /\/(testkit|tests?|__tests__|examples?)\/|\/(package-lock\.json|npm-shrinkwrap\.json|\.npmrc)$/.test(f));
    assert.deepEqual(unwanted, []);
    for (const dev of ['typescript', '@types/node', '@mtcute/test']) {
      assert.ok(!files.some((f) => f.includes(`/node_modules/${dev}/`)), `${dev} is a development module`);
    }
    assert.ok(files.includes('/usr/share/man/man1/korvane.1.gz'), 'manual page');
  });

  it('the Debian package tree starts to the language picker', async () => {
    const root = join(work, 'deb-root');
    run('dpkg-deb', ['-x', deb, root]);
    assert.equal(readlinkSync(join(root, 'usr/bin/korvane')), '../lib/korvane/korvane');
    assert.deepEqual(marker(join(root, 'usr/lib/korvane')), { version: '1.5.2', form: 'deb' });
    for (const file of ['usr/share/applications/com.korvane.app.desktop', 'usr/share/metainfo/com.korvane.app.metainfo.xml',
      'usr/share/icons/hicolor/256x256/apps/com.korvane.app.png', 'usr/lib/korvane/node',
      'usr/lib/korvane/sidecar-runtime/sidecar/host.cjs']) {
      assert.ok(existsSync(join(root, file)), file);
    }
    run('desktop-file-validate', [join(root, 'usr/share/applications/com.korvane.app.desktop')]);

    // Asked from a terminal without any display, it answers and exits.
    const headless = { ...process.env };
    delete headless.DISPLAY;
    delete headless.WAYLAND_DISPLAY;
    const program = join(root, 'usr/bin/korvane');
    assert.equal(run(program, ['--version'], { env: headless }), 'Korvane 1.5.2\n');
    assert.match(run(program, ['--help'], { env: headless }), /^Usage: korvane \[OPTION\]\.\.\.\n/);

    const app = await startKorvane({ name: 'package-deb', program });
    apps.push(app);
    await shown(app.browser, 'button[data-lang="ru"]');
    await app.screenshot('package-deb-language-picker');
  });

  it('the archive installs without root, updates itself in place to 1.5.3 and starts again', async () => {
    const home = join(work, 'home');
    const unpacked = join(work, 'unpacked');
    mkdirSync(home);
    mkdirSync(unpacked);
    run('tar', ['-xzf', archive, '-C', unpacked]);
    const env = { ...process.env, HOME: home };
    delete env.XDG_DATA_HOME;
    const said = run(join(unpacked, 'Korvane-1.5.2-linux-x86_64', 'install.sh'), [], { env });
    assert.match(said, /Korvane 1\.5\.2 is installed in /);
    assert.match(said, new RegExp(`Your data lives in ${home}/\\.local/share/Korvane\\.`));
    const lib = join(home, '.local/lib/korvane');
    const launcher = join(home, '.local/bin/korvane');
    assert.ok(lstatSync(launcher).isSymbolicLink());
    assert.deepEqual(marker(lib), { version: '1.5.2', form: 'archive' });
    const desktop = join(home, '.local/share/applications/com.korvane.app.desktop');
    run('desktop-file-validate', [desktop]);
    assert.match(readFileSync(desktop, 'utf8'), new RegExp(`^Exec="${lib}/korvane"$`, 'm'));
    assert.ok(existsSync(join(home, '.local/share/icons/hicolor/48x48/apps/com.korvane.app.png')));

    // The silent check at start-up finds 1.5.3, verifies it with the
    // compiled-in key and swaps it in while the program runs.
    const app = await startKorvane({
      name: 'package-archive',
      home,
      program: launcher,
      env: { KORVANE_UPDATE_ENDPOINT: host.url('latest.json'), KORVANE_UPDATE_CA_FILE: host.ca },
    });
    apps.push(app);
    await shown(app.browser, 'button[data-lang="ru"]');
    await app.browser.waitUntil(async () => /\[updater\] (installed|install error)/.test(app.log), {
      timeout: 120000,
      timeoutMsg: `the update check did not finish:\n${app.log}`,
    });
    assert.match(app.log, /\[updater\] installed 1\.5\.3\n/);
    assert.deepEqual(marker(lib), { version: '1.5.3', form: 'archive' });
    assert.deepEqual(marker(`${lib}.previous`), { version: '1.5.2', form: 'archive' });

    await app.restart();
    await shown(app.browser, 'button[data-lang="ru"]');
    await app.screenshot('package-archive-after-update');
    await app.stop();

    // The uninstaller the update brought removes everything install.sh put
    // in the home, and says where the data stayed.
    const plain = { ...env };
    delete plain.KORVANE_APP_DIR;
    delete plain.XDG_DATA_HOME;
    const bye = run(join(lib, 'uninstall.sh'), [], { env: plain });
    assert.match(bye, new RegExp(`Your data stays in ${home}/\\.local/share/Korvane;`));
    for (const left of [lib, `${lib}.previous`, launcher, desktop, join(home, '.local/share/man/man1/korvane.1'),
      join(home, '.local/share/icons/hicolor/48x48/apps/com.korvane.app.png')]) {
      assert.ok(!existsSync(left), `${left} is left`);
    }
  });

  it('install.sh says how to reach korvane when ~/.local/bin is not on the PATH', () => {
    const home = join(work, 'home-path');
    const unpacked = join(work, 'unpacked-path');
    mkdirSync(home);
    mkdirSync(unpacked);
    run('tar', ['-xzf', archive, '-C', unpacked]);
    const env = { ...process.env, HOME: home, PATH: '/usr/bin:/bin' };
    delete env.XDG_DATA_HOME;
    const said = run(join(unpacked, 'Korvane-1.5.2-linux-x86_64', 'install.sh'), [], { env });
    assert.match(said, new RegExp(`${home}/\\.local/bin is not on your PATH`));
    const onPath = run(join(unpacked, 'Korvane-1.5.2-linux-x86_64', 'install.sh'), [], {
      env: { ...env, PATH: `${home}/.local/bin:/usr/bin:/bin` },
    });
    assert.doesNotMatch(onPath, /not on your PATH/);
  });
});
