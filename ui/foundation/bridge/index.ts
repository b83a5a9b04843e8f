// Installs the page-global `electronAPI` once, after the media folder is known.
import { createElectronAPI, mediaUrl, type ElectronAPI } from './electronApi';
import { getIpc } from './ipc';

export type { ElectronAPI, ExportFormat, ExportResult, UpdaterEvent } from './electronApi';
export { UPDATER_EVENTS, createElectronAPI, mediaUrl } from './electronApi';
export type { KorvaneIpc, Unsubscribe } from './ipc';
export { subscribe, getIpc } from './ipc';

declare global {
  interface Window {
    electronAPI?: ElectronAPI;
  }
}

let mediaDir = '';
let installing: Promise<void> | undefined;

/**
 * Asks the shell for the media folder, then installs `window.electronAPI`.
 * A failed folder query leaves the folder empty and is not reported. Outside
 * the shell (no IPC global) nothing is installed and the page runs in demo mode.
 * Calling it again returns the first installation.
 */
export function installBridge(): Promise<void> {
  installing ??= (async () => {
    const ipc = getIpc();
    if (!ipc || window.electronAPI) return;
    try {
      const dir = await ipc.invoke('get_media_dir');
      mediaDir = typeof dir === 'string' ? dir : '';
    } catch {
      mediaDir = '';
    }
    window.electronAPI = createElectronAPI(ipc, () => mediaDir);
  })();
  return installing;
}

/** The installed bridge, or undefined outside the shell. */
export function getElectronAPI(): ElectronAPI | undefined {
  return typeof window === 'undefined' ? undefined : window.electronAPI;
}

/** The media folder as the shell reported it, or '' when unknown. */
export function getMediaDir(): string {
  return mediaDir;
}

/** A URL for a file of the media folder, or '' while the folder is unknown. */
export function mediaSrc(relativePath: string): string {
  return mediaUrl(mediaDir, relativePath);
}
