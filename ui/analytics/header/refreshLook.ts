// Label, tooltip and colours of the Refresh button.

/** Which face the Refresh button shows. */
export type RefreshLook = 'syncing' | 'full' | 'normal';

/** Syncing wins; the full re-scan face needs the pointer over the button with Meta or Shift held. */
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
  amber: { background: 'rgba(245,180,0,0.18)', border: 'rgba(245,180,0,0.5)', color: '#f5b400' },
  ad: { background: 'rgba(163,230,53,0.14)', border: 'rgba(163,230,53,0.40)', color: '#bef264' },
  primary: { background: 'rgba(59,130,246,0.18)', border: 'rgba(59,130,246,0.45)', color: '#9cc4ff' },
  plain: { background: 'rgba(255,255,255,0.04)', border: 'rgba(255,255,255,0.08)', color: 'rgba(255,255,255,0.85)' },
} as const;

/** Whether a key event leaves Meta or Shift held. */
export function modifierHeld(e: Pick<KeyboardEvent, 'metaKey' | 'shiftKey'>): boolean {
  return Boolean(e.metaKey || e.shiftKey);
}
