'use strict';
// The engine's own settings (AI key, agent API, cloud sync) in one file,
// `config.json` in the application data directory, readable by the user
// alone. They never go through the page's key-value store. Every change is
// written to a private temporary file, flushed and renamed over the old one,
// so a crash leaves either the old or the new file, never half of one.

const fs = require('node:fs');
const path = require('node:path');

const FILE = 'config.json';

function configPath(appDir) {
  return path.join(appDir, FILE);
}

/** The whole settings object; {} when the file is missing or unreadable. */
function readConfig(appDir) {
  try {
    const value = JSON.parse(fs.readFileSync(configPath(appDir), 'utf8'));
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

/** One section of the settings ({} when absent). */
function readSection(appDir, name) {
  const section = readConfig(appDir)[name];
  return section && typeof section === 'object' && !Array.isArray(section) ? section : {};
}

/** Writes `text` to `file` through a 0600 temporary file and a rename. */
function writePrivateFile(file, text) {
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
function updateSection(appDir, name, change) {
  const all = readConfig(appDir);
  const old = all[name] && typeof all[name] === 'object' ? all[name] : {};
  const next = change({ ...old });
  all[name] = next;
  writePrivateFile(configPath(appDir), JSON.stringify(all, null, 2) + '\n');
  return next;
}

module.exports = { configPath, readConfig, readSection, updateSection, writePrivateFile };
