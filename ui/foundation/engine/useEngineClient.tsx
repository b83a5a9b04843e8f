import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useState } from 'preact/hooks';
import type { ElectronAPI } from '../bridge';
import { createEngineClient, type EngineClient } from './client';

/**
 * The page's one engine connection, made by the app root: the bridge the
 * screens talk through and one progress subscription shared by all of them.
 * Each screen gets its own view of it (its own account, connection flag and
 * last notice, as a client of its own would have).
 */
export interface EngineConnection {
  readonly api: ElectronAPI | undefined;
  /** A client for one screen; dispose it when the screen goes away. */
  view(): EngineClient;
  /** Ends the shared progress subscription. */
  close(): void;
}

export function createEngineConnection(api: ElectronAPI | undefined): EngineConnection {
  const listeners = new Set<(payload: any) => void>();
  let off: (() => void) | undefined;
  const source = (callback: (payload: any) => void) => {
    listeners.add(callback);
    off ??= api?.telethon?.onProgress((payload) => [...listeners].forEach((listener) => listener(payload)));
    return () => void listeners.delete(callback);
  };
  return {
    api,
    view: () => createEngineClient(api, api?.telethon ? source : undefined),
    close() {
      off?.();
      off = undefined;
      listeners.clear();
    },
  };
}

const EngineContext = createContext<EngineConnection | null>(null);

/** Hands the root's engine connection to every screen below it. */
export function EngineProvider({ connection, children }: { connection: EngineConnection; children?: ComponentChildren }) {
  return <EngineContext.Provider value={connection}>{children}</EngineContext.Provider>;
}

/**
 * The screen's engine client: a view of the root's connection (a client of its
 * own over `api` when the screen is shown without the root, as in its tests).
 * Re-renders the screen when its credentials, connection or progress change,
 * and lets go of it when the screen goes away.
 */
export function useEngineClient(api?: ElectronAPI): EngineClient {
  const connection = useContext(EngineContext);
  const [client] = useState(() => (connection ? connection.view() : createEngineClient(api)));
  const [, setVersion] = useState(0);
  useEffect(() => {
    const off = client.subscribe(() => setVersion((v) => v + 1));
    return () => {
      off();
      client.dispose();
    };
  }, [client]);
  return client;
}
