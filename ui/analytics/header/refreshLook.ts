// Label, tooltip and colours of the Refresh button.
import { color, tint, white } from '../../foundation/theme';

/** Which face the Refresh button shows. */
export type RefreshLook = 'syncing' | 'full' | 'normal';

/** Syncing wins; the full re-scan face needs the pointer over the button with Ctrl, Shift or Meta held. */
export function refreshLook(syncing: boolean, hovered: boolean, modifierHeld: boolean): RefreshLook {
  if (syncing) return 'syncing';
  return hovered && modifierHeld ? 'full' : 'normal';
}

/** Text-table keys of each face. */
export const REFRESH_TEXT: Record<RefreshLook, { label: string; tooltip: string }> = {
  syncing: { label: 'header.refresh.syncing', tooltip: 'header.refresh.tooltipSyncing' },
  full: { label: 'header.refresh.full', tooltip: 'header.refresh.tooltipFull' },
  normal: { label: 'header.refresh', tooltip: 'header.refresh.tooltip' },
};

/** Colour sets of the header's buttons. */
export const ACCENTS = {
  amber: { background: tint(color.warning, 0.18), border: tint(color.warning, 0.5), color: color.warning },
  ad: { background: tint(color.accent, 0.14), border: tint(color.accent, 0.4), color: color.accentLight },
  primary: { background: tint(color.action, 0.18), border: tint(color.action, 0.45), color: color.actionText },
  plain: { background: white(0.04), border: white(0.08), color: white(0.85) },
} as const;

/** Whether a key event leaves a key held that makes a click a full re-scan: Ctrl, Shift or Meta. */
export function modifierHeld(e: Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'shiftKey'>): boolean {
  return Boolean(e.ctrlKey || e.shiftKey || e.metaKey);
}
