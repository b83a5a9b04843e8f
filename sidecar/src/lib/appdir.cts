// Where the engine keeps its files. The shell resolves the same folder for its
// crash log and media schemes, so the rule must match it exactly. The shell
// alone moves an earlier version's folder (once, before it starts the engine);
// here the rule is only read.
import fs from 'node:fs';
import path from 'node:path';

/** The environment variables the rule reads. */
export type AppDirEnv = Partial<Record<'KORVANE_APP_DIR' | 'XDG_DATA_HOME' | 'HOME', string>>;

/** Korvane's folder in the XDG data folder: $XDG_DATA_HOME/Korvane (absolute only), else $HOME/.local/share/Korvane. */
export function xdgAppDataDir(env: AppDirEnv = process.env): string {
  if (env.XDG_DATA_HOME && path.isAbsolute(env.XDG_DATA_HOME)) return path.join(env.XDG_DATA_HOME, 'Korvane');
  return path.join(env.HOME || '', '.local', 'share', 'Korvane');
}

/** Where earlier versions kept their data: $HOME/AppData/Roaming/Korvane; null without HOME. */
export function legacyAppDataDir(env: AppDirEnv = process.env): string | null {
  return env.HOME ? path.join(env.HOME, 'AppData', 'Roaming', 'Korvane') : null;
}

/**
 * The application data directory: KORVANE_APP_DIR (when not empty), else the
 * XDG folder, except while nothing is there and an earlier version's folder
 * is: that one is still the data folder (not moved yet, or it could not be).
 */
export function appDataDir(env: AppDirEnv = process.env): string {
  if (env.KORVANE_APP_DIR) return env.KORVANE_APP_DIR;
  const dir = xdgAppDataDir(env);
  if (exists(dir)) return dir;
  const legacy = legacyAppDataDir(env);
  return legacy && isFolder(legacy) ? legacy : dir;
}

/** The media folder the page loads post images from. */
export function mediaDir(env: AppDirEnv = process.env): string {
  return path.join(appDataDir(env), 'media');
}

/** Whether anything (a dangling link included) is at `p`; an unreadable place counts as nothing, as in the shell. */
function exists(p: string): boolean {
  try {
    fs.lstatSync(p);
    return true;
  } catch {
    return false;
  }
}

function isFolder(p: string): boolean {
  try {
    return fs.statSync(p).isDirectory();
  } catch {
    return false;
  }
}
