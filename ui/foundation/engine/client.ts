// The engine client: one per screen. Adds the account's API credentials to every
// engine command, answers with a demo result outside the shell, keeps the last
// progress notice and records a completed sign-in as the stored account.
import { forgetAccount, readAccount, saveAccount } from '../account';
import type { ElectronAPI } from '../bridge';
import { ENGINE_COMMANDS, isEngineCommand, type CommandResults, type EngineCommand, type ProgressNotice } from './commands';

/** The API credentials a client sends with each command, as the user typed them. */
export interface EngineCredentials {
  apiId: string;
  apiHash: string;
  phone?: string;
}

/** What every engine command resolves to outside the shell. */
export const DEMO_RESULT = Object.freeze({ status: 'demo', demo: true });

export const MISSING_CREDENTIALS = 'API credentials not configured';

/** Arguments of `refreshChannel`; each is left out of the command when absent. */
export interface RefreshOptions {
  sinceId?: number;
  ids?: number[];
}

/** Arguments of `contentSearch`. */
export interface ContentSearchOptions {
  query?: string;
  byHandle?: string;
  byRawId?: number | string;
  k?: number;
  hyde?: boolean;
}

export interface EngineClient {
  /** Credentials in use, or null before a sign-in or after sign-out. */
  readonly credentials: EngineCredentials | null;
  /** Whether the account is known to be signed in. */
  readonly isConnected: boolean;
  /** The latest `telethon:progress` payload received by this client, or null. */
  readonly progress: ProgressNotice | null;
  /** Settles once the stored account record has been read. */
  readonly ready: Promise<void>;
  /**
   * Runs a command of the engine's table, with the credentials added when the
   * table says it carries them. A name outside the table is refused unsent.
   */
  execute<C extends EngineCommand>(command: C, args?: Record<string, unknown>): Promise<CommandResults[C]>;
  authStart<T = CommandResults['auth_start']>(apiId: string, apiHash: string, phone: string): Promise<T>;
  authResend<T = CommandResults['auth_resend']>(): Promise<T>;
  authCode<T = CommandResults['auth_code']>(code: string): Promise<T>;
  authPassword<T = CommandResults['auth_password']>(password: string): Promise<T>;
  authQrStart<T = CommandResults['auth_qr_start']>(apiId: string, apiHash: string): Promise<T>;
  authQrPoll<T = CommandResults['auth_qr_poll']>(apiId: string, apiHash: string): Promise<T>;
  /** Never rejects: a failed cancel is of no interest to the screen. */
  authQrCancel<T = CommandResults['auth_qr_cancel']>(apiId: string, apiHash: string): Promise<T | undefined>;
  /** Forgets the account locally; the engine's own sign-out is the app root's. */
  signOut(): void;
  previewChannel<T = CommandResults['preview_channel']>(handle: string): Promise<T>;
  scanChannel<T = CommandResults['scan_channel']>(handle: string): Promise<T>;
  refreshChannel<T = CommandResults['refresh_channel']>(handle: string, options?: RefreshOptions): Promise<T>;
  /** Starts a refresh of every channel named (canonical handles), or joins the one running. */
  refreshAll<T = CommandResults['refresh_all']>(handles: readonly string[]): Promise<T>;
  getMessageStats<T = CommandResults['get_message_stats']>(handle: string | null | undefined, messageId: number | string): Promise<T>;
  contentTopics<T = CommandResults['content_topics']>(handles?: readonly unknown[] | null): Promise<T>;
  /** `page`: the next page of a map answered in pages (its `map` and the first point wanted). */
  contentAtlas<T = CommandResults['content_atlas']>(handles?: readonly unknown[] | null, page?: { map: string; from: number } | null): Promise<T>;
  contentSearch<T = CommandResults['content_search']>(options: ContentSearchOptions): Promise<T>;
  getPost<T = CommandResults['get_post']>(handle: string | null | undefined, rawId: number | string): Promise<T>;
  /** Calls `listener` whenever credentials, connection or progress change. */
  subscribe(listener: () => void): () => void;
  /** Ends the progress subscription; the screen calls it when it goes away. */
  dispose(): void;
}

/** The handle without its first "@"; the engine wants bare names. */
export function stripHandle(handle: string | null | undefined): string {
  return (handle ?? '').replace('@', '');
}

function isAuthorized(result: unknown): boolean {
  return !!result && typeof result === 'object' && (result as { status?: unknown }).status === 'authorized';
}

/** Where a client hears progress notices: a subscription that returns its unsubscribe. */
export type ProgressSource = (callback: (payload: ProgressNotice) => void) => () => void;

/**
 * Creates a client over `api` (none: the demo client outside the shell). Progress
 * notices come from `progress`, by default a subscription of its own.
 */
export function createEngineClient(
  api: ElectronAPI | undefined,
  progressSource: ProgressSource | undefined = api?.telethon ? (cb) => api.telethon.onProgress(cb) : undefined,
): EngineClient {
  let credentials: EngineCredentials | null = null;
  let isConnected = false;
  let progress: ProgressNotice | null = null;
  // Set once a sign-in step or sign-out has decided the credentials, so that a
  // slow read of the stored record cannot overwrite them.
  let decided = false;
  const listeners = new Set<() => void>();
  const changed = () => listeners.forEach((listener) => listener());

  const ready: Promise<void> = (async () => {
    if (!api) return;
    try {
      const auth = await readAccount(api.store);
      if (decided || !auth || !auth.apiId || !auth.apiHash) return;
      credentials = { apiId: auth.apiId, apiHash: auth.apiHash, phone: auth.phone };
      isConnected = auth.authorized === true;
      changed();
    } catch (error) {
      console.error('Failed to load credentials:', error);
    }
  })();

  const unsubscribeProgress = progressSource?.((payload) => {
    progress = payload;
    changed();
  });

  async function execute(command: EngineCommand, args: Record<string, unknown> = {}): Promise<any> {
    if (!isEngineCommand(command)) throw new Error(`unknown command: ${String(command)}`);
    if (!api?.telethon) {
      console.warn('Telethon not available - running in demo mode');
      return { ...DEMO_RESULT };
    }
    if (!ENGINE_COMMANDS[command].credentials) return api.telethon.execute(command, args);
    // A screen may call before the stored account has been read.
    await ready;
    const full = {
      ...args,
      api_id: args.api_id || credentials?.apiId,
      api_hash: args.api_hash || credentials?.apiHash,
    };
    if (!full.api_id || !full.api_hash) throw new Error(MISSING_CREDENTIALS);
    return api.telethon.execute(command, full);
  }

  const signedIn = (account: EngineCredentials & { phone?: string }) => {
    isConnected = true;
    changed();
    void saveAccount(api?.store, { ...account, authorized: true });
  };

  const setCredentials = (next: EngineCredentials | null) => {
    decided = true;
    credentials = next;
    changed();
  };

  return {
    get credentials() {
      return credentials;
    },
    get isConnected() {
      return isConnected;
    },
    get progress() {
      return progress;
    },
    ready,
    execute,
    authStart(apiId, apiHash, phone) {
      setCredentials({ apiId, apiHash, phone });
      return execute('auth_start', { api_id: apiId, api_hash: apiHash, phone });
    },
    authResend() {
      return execute('auth_resend');
    },
    async authCode(code) {
      const result = await execute('auth_code', { phone: credentials?.phone, code, password: null });
      if (isAuthorized(result) && credentials) signedIn(credentials);
      return result;
    },
    async authPassword(password) {
      const result = await execute('auth_password', { password });
      if (isAuthorized(result) && credentials) signedIn(credentials);
      return result;
    },
    authQrStart(apiId, apiHash) {
      setCredentials({ apiId, apiHash });
      return execute('auth_qr_start', { api_id: apiId, api_hash: apiHash });
    },
    async authQrPoll(apiId, apiHash) {
      const result = await execute('auth_qr_poll', { api_id: apiId, api_hash: apiHash });
      if (isAuthorized(result)) signedIn({ apiId, apiHash, phone: result?.user?.phone });
      return result;
    },
    async authQrCancel(apiId, apiHash) {
      try {
        return await execute('auth_qr_cancel', { api_id: apiId, api_hash: apiHash });
      } catch {
        return undefined;
      }
    },
    signOut() {
      setCredentials(null);
      isConnected = false;
      changed();
      void forgetAccount(api?.store);
    },
    previewChannel(handle) {
      return execute('preview_channel', { username: stripHandle(handle) });
    },
    scanChannel(handle) {
      progress = null;
      changed();
      return execute('scan_channel', { username: stripHandle(handle), offset_id: 0 });
    },
    refreshChannel(handle, { sinceId, ids } = {}) {
      const args: Record<string, unknown> = { username: stripHandle(handle) };
      if (sinceId !== undefined && sinceId !== null) args.since_id = sinceId;
      if (ids !== undefined && ids !== null) args.ids = ids;
      return execute('refresh_channel', args);
    },
    refreshAll(handles) {
      return execute('refresh_all', { handles: [...handles] });
    },
    getMessageStats(handle, messageId) {
      return execute('get_message_stats', { username: stripHandle(handle), msg_id: Number(messageId) });
    },
    contentTopics(handles) {
      return execute('content_topics', { handles: (handles ?? []).map(String) });
    },
    contentAtlas(handles, page) {
      return execute('content_atlas', { handles: (handles ?? []).map(String), ...(page ? { map: page.map, from: page.from } : {}) });
    },
    contentSearch({ query, byHandle, byRawId, k, hyde }) {
      return execute('content_search', { query, by_handle: byHandle, by_raw_id: byRawId, k, hyde });
    },
    getPost(handle, rawId) {
      return execute('get_post', { handle: stripHandle(handle), raw_id: rawId });
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose() {
      unsubscribeProgress?.();
      listeners.clear();
    },
  };
}
