// Esc closing whichever dialog or drawer calls this while it is mounted.
import { useEffect, useRef } from 'preact/hooks';

/** Calls `onEscape` on every Esc pressed in the window, wherever the focus is, while mounted. */
export function useEscape(onEscape: () => void): void {
  const latest = useRef(onEscape);
  latest.current = onEscape;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
