// What the Settings tabs share beyond the page's controls: section headings
// and the copy button's confirmation.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { white } from '../theme';

/** A section heading inside a tab. */
export function Heading({ children }: { children?: ComponentChildren }) {
  return <div style={{ margin: '18px 0 6px', fontSize: 13, fontWeight: 600, color: white(0.9) }}>{children}</div>;
}

/**
 * A copy button's confirmation: `flash()` shows the confirmation for 1,500 ms;
 * the timer ends with the component.
 */
export function useCopiedFlash(): [boolean, () => void] {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const flash = () => {
    clearTimeout(timer.current);
    setShown(true);
    timer.current = setTimeout(() => setShown(false), 1500);
  };
  return [shown, flash];
}
