// Whether the calling component, or one run of its effect, is still current:
// answers that arrive after it has gone are dropped.
import { useEffect, useRef, type Inputs } from 'preact/hooks';

/** False once the calling component has gone: answers that arrive later are then dropped. */
export function useAlive(): { readonly current: boolean } {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

/**
 * An effect whose asynchronous work asks `live()` before it applies an
 * answer: false once this run was cleaned up, because the component went or
 * the inputs changed and a newer run took over. The effect's own cleanup, if
 * it returns one, runs as usual.
 */
export function useLiveEffect(effect: (live: () => boolean) => void | (() => void), inputs: Inputs): void {
  useEffect(() => {
    let current = true;
    const cleanup = effect(() => current);
    return () => {
      current = false;
      cleanup?.();
    };
  }, inputs);
}
