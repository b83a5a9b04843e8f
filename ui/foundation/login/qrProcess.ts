// The QR sign-in loop: start, then poll while the engine says the code is pending.
import type { EngineClient } from '../engine';

export interface QrProcess {
  client: Pick<EngineClient, 'authQrStart' | 'authQrPoll' | 'authQrCancel'>;
  apiId: string;
  apiHash: string;
  /** Shows a (new) login link. */
  onUrl: (url: string) => void;
  /** The loop ended with a status other than pending. */
  onDone: (result: any) => void;
  /** A request failed. */
  onError: (error: unknown) => void;
}

/**
 * Runs the loop and returns its cancel function. The engine paces polling, so
 * the next poll goes out as soon as the last one answers. After cancelling,
 * late results are ignored and the engine is told to drop its pending login.
 */
export function startQrProcess({ client, apiId, apiHash, onUrl, onDone, onError }: QrProcess): () => void {
  let cancelled = false;
  void (async () => {
    try {
      let result = await client.authQrStart(apiId, apiHash);
      while (!cancelled && result?.status === 'qr_pending') {
        onUrl(String(result.url ?? ''));
        result = await client.authQrPoll(apiId, apiHash);
      }
      if (!cancelled) onDone(result);
    } catch (error) {
      if (!cancelled) onError(error);
    }
  })();
  return () => {
    if (cancelled) return;
    cancelled = true;
    void client.authQrCancel(apiId, apiHash).catch(() => {});
  };
}
