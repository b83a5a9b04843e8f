// The engine's own settings (AI key, agent API, cloud sync) in one file,
// `config.json` in the application data directory, readable by the user
// alone. They never go through the page's key-value store. Every change is
// written to a private temporary file, flushed and renamed over the old one,
// so a crash leaves either the old or the new file, never half of one.

import fs from 'node:fs';
import path from 'node:path';

const FILE = 'config.json';

/** One section of the settings file: a plain JSON object. */
export type Section = Record<string, unknown>;

const isSection = (value: unknown): value is Section => Boolean(value) && typeof value === 'object' && !Array.isArray(value);

export function configPath(appDir: string): string {
  return path.join(appDir, FILE);
}

/** The whole settings object; {} when the file is missing or unreadable. */
export function readConfig(appDir: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(fs.readFileSync(configPath(appDir), 'utf8'));
    return isSection(value) ? value : {};
  } catch {
    return {};
  }
}

/** One section of the settings ({} when absent). */
export function readSection(appDir: string, name: string): Section {
  const section = readConfig(appDir)[name];
  return isSection(section) ? section : {};
}

/** Writes `text` to `file` through a 0600 temporary file and a rename. */
export function writePrivateFile(file: string, text: string): void {
  fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
  const tmp = `${file}.${process.pid}.tmp`;
  const fd = fs.openSync(tmp, 'w', 0o600);
  try {
    // The mode given to open is filtered by the umask and ignored for an
    // existing file: set it explicitly.
    fs.fchmodSync(fd, 0o600);
    fs.writeSync(fd, text);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  fs.renameSync(tmp, file);
}

/**
 * Replaces section `name` by `change(oldSection)` and returns the new
 * section. Synchronous, so two changes made in one engine never interleave.
 */
export function updateSection<T extends Section>(appDir: string, name: string, change: (old: Section) => T): T {
  const all = readConfig(appDir);
  const old = all[name];
  const next = change(isSection(old) ? { ...old } : {});
  all[name] = next;
  writePrivateFile(configPath(appDir), JSON.stringify(all, null, 2) + '\n');
  return next;
}
