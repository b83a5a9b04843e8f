// Keyboard access shared by every screen: elements that act as buttons, arrow
// keys within a list, dialogs that hold the focus while open, the focus landing
// on a new screen. The focus ring itself is in the base styles (style/globalStyle.ts).
import type { RefObject } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The elements inside `box` that Tab stops at, in document order. */
export function tabStops(box: Element): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => !el.closest('[inert],[hidden],[aria-hidden="true"]') && el.tabIndex >= 0,
  );
}

/**
 * Handlers that make a non-button element act as one: focusable, and Enter or
 * Space on it does what a click does. Keys pressed on controls inside it are theirs.
 */
export function pressable(onPress: () => void) {
  return {
    tabIndex: 0,
    onClick: onPress,
    onKeyDown: (e: KeyboardEvent) => {
      if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== ' ')) return;
      e.preventDefault();
      onPress();
    },
  };
}

/**
 * Moves the focus to the previous or next element matching `selector` inside
 * `container` for ArrowUp/ArrowDown (Home/End: the first or last); true when
 * the key was one of these and the focus moved.
 */
export function moveFocusWithin(container: Element, selector: string, from: Element, key: string): boolean {
  const items = Array.from(container.querySelectorAll<HTMLElement>(selector));
  const at = items.indexOf(from as HTMLElement);
  if (at < 0 || items.length === 0) return false;
  const target =
    key === 'ArrowDown' ? items[at + 1] : key === 'ArrowUp' ? items[at - 1] : key === 'Home' ? items[0] : key === 'End' ? items[items.length - 1] : undefined;
  if (!target || target === from) return false;
  target.focus();
  return true;
}

/** A keydown handler for a list container: arrow keys move between its `selector` items. */
export function arrowKeysAmong(selector: string) {
  return (e: KeyboardEvent) => {
    const item = (e.target as Element | null)?.closest?.(selector);
    if (!item || item !== e.target) return;
    if (moveFocusWithin(e.currentTarget as Element, selector, item, e.key)) e.preventDefault();
  };
}

// The dialogs open now, in the order they opened. The one that holds the focus
// is the latest that holds no other: a dialog and a popover inside it mount
// child first, so the order alone does not tell which is inside which.
const openTraps: HTMLElement[] = [];

function holder(): HTMLElement | undefined {
  const leaves = openTraps.filter((t) => !openTraps.some((o) => o !== t && t.contains(o)));
  return leaves[leaves.length - 1];
}

/**
 * Tab, with or without Shift. WebKitGTK reports Shift+Tab that arrives as
 * ISO_Left_Tab (as WebDriver sends it) with the key "Unidentified"; its code
 * and key code still say Tab.
 */
function isTab(e: KeyboardEvent): boolean {
  return e.key === 'Tab' || e.code === 'Tab' || e.keyCode === 9;
}

export interface FocusTrapOptions {
  /** Selector of the element inside that takes the focus on open. */
  initial?: string;
  /** Where the focus goes on close when what opened it has left the page. */
  fallback?: () => HTMLElement | null;
}

/**
 * While mounted, the focus belongs to `ref`'s element: it moves there on open
 * (to `initial` inside it, else the first control, else the element itself,
 * which then needs tabIndex -1), Tab and Shift+Tab wrap around inside it,
 * and focus that lands outside is brought back. On close the focus returns to
 * what had it before, or to `fallback` when that has left the page.
 * Call it before effects that move the focus themselves: it notes the opener first.
 * A control that uses Tab itself (a suggestion list) stops the key's propagation.
 */
export function useFocusTrap(ref: RefObject<HTMLElement>, { initial, fallback }: FocusTrapOptions = {}): void {
  useEffect(() => {
    const box = ref.current;
    if (!box) return;
    const before = document.activeElement;
    const opener = before instanceof HTMLElement && !box.contains(before) ? before : null;
    openTraps.push(box);
    const innermost = () => holder() === box;
    const enter = () => {
      const first = (initial && box.querySelector<HTMLElement>(initial)) || tabStops(box)[0] || box;
      first.focus();
    };
    if (!box.contains(document.activeElement)) enter();

    const onKey = (e: KeyboardEvent) => {
      if (!isTab(e) || !innermost()) return;
      const stops = tabStops(box);
      if (stops.length === 0) {
        e.preventDefault();
        box.focus();
        return;
      }
      const active = document.activeElement;
      const first = stops[0];
      const last = stops[stops.length - 1];
      if (!box.contains(active)) {
        e.preventDefault();
        (e.shiftKey ? last : first).focus();
      } else if (e.shiftKey && (active === first || active === box)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && active === last) {
        e.preventDefault();
        first.focus();
      }
    };
    const onFocusIn = (e: FocusEvent) => {
      if (!innermost() || box.contains(e.target as Node)) return;
      enter();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('focusin', onFocusIn);
      const at = openTraps.indexOf(box);
      if (at >= 0) openTraps.splice(at, 1);
      const back = opener && opener.isConnected && opener !== document.body ? opener : fallback?.();
      back?.focus();
    };
  }, []);
}

/**
 * A screen's landing point: when it mounts, the focus moves to `ref`'s
 * element (its first field, or its heading with tabIndex -1), unless a dialog
 * holds the focus or the user already put it inside the screen.
 */
export function useFocusOnMount(ref: RefObject<HTMLElement>): void {
  const done = useRef(false);
  useEffect(() => {
    const el = ref.current;
    if (done.current || !el) return;
    done.current = true;
    const active = document.activeElement;
    if (openTraps.length > 0) return;
    if (active && active !== document.body && active.isConnected) return;
    el.focus({ preventScroll: true });
  });
}
