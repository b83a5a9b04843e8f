// Whether the calling component is still on the screen.
import { useEffect, useRef } from 'preact/hooks';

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
