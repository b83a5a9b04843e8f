// The page's view of the shell's IPC global and the subscription rule built on it.

/** The facilities the shell's initialisation script installs as `window.__KORVANE_IPC__`. */
export interface KorvaneIpc {
  /** Calls a native command; rejects with an Error carrying the plain error text. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Registers a callback for a named event; resolves with the registration id once confirmed. */
  listen(event: string, handler: (payload: unknown) => void): Promise<number>;
  /** Removes a confirmed registration; harmless when already removed. */
  unlisten(event: string, id: number): Promise<void>;
  /**
   * Runs `handler` when the window is asked to close; the window waits (a few
   * seconds at most) for the promises it returns. Returns the unregister function.
   */
  beforeClose?(handler: () => unknown): () => void;
}

/** Stops a subscription. Safe to call any number of times, before or after confirmation. */
export type Unsubscribe = () => void;

declare global {
  interface Window {
    __KORVANE_IPC__?: KorvaneIpc;
  }
}

/** The shell's IPC global, or undefined when the page runs outside the shell. */
export function getIpc(): KorvaneIpc | undefined {
  return typeof window === 'undefined' ? undefined : window.__KORVANE_IPC__;
}

/**
 * Subscribes `callback` to `event` and returns the unsubscribe function at once.
 * The registration id arrives later; an unsubscribe that comes first marks the
 * subscription cancelled, and the registration is removed as soon as it is
 * confirmed. A cancelled subscription never calls `callback`, even for an
 * event already in flight. Registration failures are not reported.
 */
export function subscribe(ipc: KorvaneIpc, event: string, callback: (payload: unknown) => void): Unsubscribe {
  let cancelled = false;
  let id: number | undefined;
  let removed = false;

  const remove = () => {
    if (removed || id === undefined) return;
    removed = true;
    ipc.unlisten(event, id).catch(() => {});
  };

  let confirmation: Promise<number>;
  try {
    confirmation = ipc.listen(event, (payload) => {
      if (!cancelled) callback(payload);
    });
  } catch {
    return () => {};
  }
  confirmation.then(
    (registered) => {
      id = registered;
      if (cancelled) remove();
    },
    () => {},
  );

  return () => {
    if (cancelled) return;
    cancelled = true;
    remove();
  };
}
