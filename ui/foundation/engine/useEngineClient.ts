import { useEffect, useState } from 'preact/hooks';
import type { ElectronAPI } from '../bridge';
import { createEngineClient, type EngineClient } from './client';

/**
 * The screen's own engine client: created on first render, re-renders the
 * screen when its credentials, connection or progress change, and ends its
 * progress subscription when the screen goes away.
 */
export function useEngineClient(api?: ElectronAPI): EngineClient {
  const [client] = useState(() => createEngineClient(api));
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
