// The `electronAPI` page object: every native command and event the page uses,
// carried over the shell's IPC global.
import { subscribe, type KorvaneIpc, type Unsubscribe } from './ipc';

/** The six events of the updater; `updater.on` subscribes to nothing else. */
export const UPDATER_EVENTS = [
  'updater:checking',
  'updater:available',
  'updater:none',
  'updater:progress',
  'updater:downloaded',
  'updater:error',
] as const;

export type UpdaterEvent = (typeof UPDATER_EVENTS)[number];

/** The kinds of file `export.csv` saves. */
export type ExportFormat = 'csv' | 'gexf' | 'jsonl';

/** What `export.csv` resolves to: a saved file, a cancelled dialog or a write error. */
export interface ExportResult {
  status: string;
  message?: string;
}

/** The page-global native API. */
export interface ElectronAPI {
  telethon: {
    /** Relays one engine command; `args` defaults to an empty object. */
    execute<T = any>(command: string, args?: Record<string, unknown>): Promise<T>;
    /** Subscribes to `telethon:progress`; the callback gets each payload. */
    onProgress(callback: (payload: any) => void): Unsubscribe;
  };
  store: {
    /** The stored value, or null/undefined when the key has none. */
    get<T = any>(key: string): Promise<T>;
    set(key: string, value: unknown): Promise<unknown>;
    delete(key: string): Promise<unknown>;
  };
  updater: {
    /** Starts a check; the outcome arrives as `updater:*` events. */
    check(): Promise<unknown>;
    /** Installs a downloaded update and restarts the program. */
    install(): Promise<unknown>;
    currentVersion(): Promise<string>;
    /** Subscribes to one of the six update events; any other name subscribes to nothing. */
    on(name: string, callback: (payload: any) => void): Unsubscribe;
  };
  menu: {
    /** Subscribes to the application menu's add-channel entry. */
    onAddChannel(callback: () => void): Unsubscribe;
  };
  engine: {
    /** Subscribes to `engine:state`: the shell's watch of the engine process. */
    onState(callback: (payload: unknown) => void): Unsubscribe;
  };
  app: {
    /** Starts Korvane again (same program, same arguments) and quits this one. */
    relaunch(): Promise<unknown>;
    /** Runs `callback` when the window closes; the window waits briefly for the promise it returns. */
    onBeforeClose(callback: () => unknown): Unsubscribe;
    /** Subscribes to `alert:open`: a clicked alert notification asks for that post. */
    onAlertOpen(callback: (payload: { handle: string; raw_id: number | string }) => void): Unsubscribe;
  };
  sync: {
    status<T = any>(): Promise<T>;
    setConfig<T = any>(config?: Record<string, unknown>): Promise<T>;
    pushChannel<T = any>(handle: string): Promise<T>;
    pushChannelAuto<T = any>(handle: string): Promise<T>;
    pushAll<T = any>(): Promise<T>;
    startDrain<T = any>(): Promise<T>;
    stopDrain<T = any>(): Promise<T>;
    onProgress(callback: (payload: any) => void): Unsubscribe;
  };
  ai: {
    get<T = any>(): Promise<T>;
    verify<T = any>(apiKey: string): Promise<T>;
    clear(): Promise<unknown>;
  };
  alerts: {
    /** The saved alert rules and the views factor. */
    list<T = any>(): Promise<T>;
    /** Replaces them; a pattern the engine refuses rejects with its text. */
    save<T = any>(rules: unknown[], settings: { views_factor: number | null }): Promise<T>;
  };
  localApi: {
    status<T = any>(): Promise<T>;
    configure<T = any>(config?: Record<string, unknown>): Promise<T>;
  };
  export: {
    /**
     * Asks where to save and writes `content` (an empty text when absent);
     * `format` (CSV by default) picks the dialog's file filter.
     */
    csv(options: { suggestedName?: string | null; content?: string; format?: ExportFormat }): Promise<ExportResult>;
  };
  /** A URL for a file of the media folder, or '' when unknown. */
  mediaSrc(relativePath: string): string;
  /** Opens an address in the user's default handler. */
  openExternal(url: string): Promise<unknown>;
}

/**
 * Turns a path below the media folder into the URL the shell serves it from.
 * Paths come from the engine's post records; one that climbs out of the
 * folder ("..") gets no URL.
 */
export function mediaUrl(mediaDir: string, relativePath: string): string {
  if (!relativePath || !mediaDir) return '';
  const dir = mediaDir.replace(/\/+$/, '');
  const rel = relativePath.replace(/^\/+/, '');
  if (rel.split(/[\\/]/).includes('..')) return '';
  const absolute = `${dir}/${rel}`;
  const encoded = absolute.split('/').map(encodeURIComponent).join('/');
  return `korvane-file://${encoded.startsWith('/') ? '' : '/'}${encoded}`;
}

/** Builds `electronAPI` over `ipc`; `getMediaDir` yields the media folder ('' when unknown). */
export function createElectronAPI(ipc: KorvaneIpc, getMediaDir: () => string): ElectronAPI {
  const invoke = (cmd: string, args?: Record<string, unknown>): Promise<any> => ipc.invoke(cmd, args);
  const execute = (command: string, args?: Record<string, unknown>): Promise<any> =>
    invoke('telethon_execute', { command, args: args ?? {} });
  const onProgress = (callback: (payload: any) => void) => subscribe(ipc, 'telethon:progress', callback);
  const updaterEvents: readonly string[] = UPDATER_EVENTS;

  return {
    telethon: { execute, onProgress },
    store: {
      get: (key) => invoke('store_get', { key }),
      set: (key, value) => invoke('store_set', { key, value }),
      delete: (key) => invoke('store_delete', { key }),
    },
    updater: {
      check: () => invoke('updater_check'),
      install: () => invoke('updater_install'),
      currentVersion: () => invoke('updater_current_version'),
      on: (name, callback) => (updaterEvents.includes(name) ? subscribe(ipc, name, callback) : () => {}),
    },
    menu: {
      onAddChannel: (callback) => subscribe(ipc, 'menu:add-channel', () => callback()),
    },
    engine: {
      onState: (callback) => subscribe(ipc, 'engine:state', callback),
    },
    app: {
      relaunch: () => invoke('app_relaunch'),
      onBeforeClose: (callback) => (ipc.beforeClose ? ipc.beforeClose(callback) : () => {}),
      onAlertOpen: (callback) => subscribe(ipc, 'alert:open', callback as (payload: unknown) => void),
    },
    sync: {
      status: () => execute('sync_status', {}),
      setConfig: (config) => execute('sync_set_config', config ?? {}),
      pushChannel: (handle) => execute('sync_push_channel', { handle }),
      pushChannelAuto: (handle) => execute('sync_push_channel_auto', { handle }),
      pushAll: () => execute('sync_push_all', {}),
      startDrain: () => execute('sync_start_drain', {}),
      stopDrain: () => execute('sync_stop_drain', {}),
      onProgress,
    },
    ai: {
      get: () => execute('ai_settings_get', {}),
      verify: (apiKey) => execute('ai_settings_verify', { api_key: apiKey }),
      clear: () => execute('ai_settings_clear', {}),
    },
    alerts: {
      list: () => execute('alerts_list', {}),
      save: (rules, settings) => execute('alerts_save', { rules, settings }),
    },
    localApi: {
      status: () => execute('local_api_status', {}),
      configure: (config) => execute('local_api_configure', config ?? {}),
    },
    export: {
      csv: ({ suggestedName, content, format }) =>
        invoke('export_csv', { suggestedName: suggestedName ?? null, content: content ?? '', ...(format ? { format } : {}) }),
    },
    mediaSrc: (relativePath) => mediaUrl(getMediaDir(), relativePath),
    openExternal: (url) => invoke('open_external', { url }),
  };
}
