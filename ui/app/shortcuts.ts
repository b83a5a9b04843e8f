// The window's keyboard shortcuts and the native add-channel menu entry, installed by the app root.
import { useEffect, useRef } from 'preact/hooks';
import type { ElectronAPI } from '../foundation/bridge';

export interface GlobalShortcuts {
  /** Ctrl/Cmd+",": works even while typing. */
  onOpenSettings?: () => void;
  /** Ctrl/Cmd+N (not while typing) and the application menu's entry. */
  onAddChannel?: () => void;
  /** Esc: closes whichever closable panel is open. */
  onEscape?: () => void;
}

const NON_TEXT_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit']);

/** Whether keys typed now go into text: a text input, a text area or an editable element. */
export function isTyping(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) return !NON_TEXT_INPUTS.has(el.type.toLowerCase());
  return (el as HTMLElement).isContentEditable === true;
}

/** Which shortcut a key press is, if any. */
export function shortcutOf(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey'>, typing: boolean): keyof GlobalShortcuts | null {
  if (e.key === 'Escape') return 'onEscape';
  if (!(e.ctrlKey || e.metaKey)) return null;
  if (e.key === ',') return 'onOpenSettings';
  if ((e.key === 'n' || e.key === 'N') && !typing) return 'onAddChannel';
  return null;
}

/** Installs the shortcuts while the calling screen is mounted; the menu entry is heard through `bridge`. */
export function useGlobalShortcuts(actions: GlobalShortcuts, bridge?: Pick<ElectronAPI, 'menu'>): void {
  const latest = useRef(actions);
  latest.current = actions;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const typing = isTyping(document.activeElement);
      const which = shortcutOf(e, typing);
      // Ctrl+N typed into a field is the field's own key: claiming it here keeps
      // the window's menu accelerator from opening the dialog behind the page.
      if (!which && typing && (e.ctrlKey || e.metaKey) && (e.key === 'n' || e.key === 'N')) {
        e.preventDefault();
        return;
      }
      const action = which ? latest.current[which] : undefined;
      if (!action) return;
      e.preventDefault();
      action();
    };
    window.addEventListener('keydown', onKey);
    const offMenu = bridge?.menu.onAddChannel(() => latest.current.onAddChannel?.());
    return () => {
      window.removeEventListener('keydown', onKey);
      offMenu?.();
    };
  }, [bridge]);
}
