// Shortcuts: the keyboard shortcuts of the channel view, with their key caps.
import type { ComponentChildren } from 'preact';
import { font, white } from '../theme';
import { SHORTCUTS_TEXT } from './texts';

/** The modifier of the page's shortcuts here: Ctrl (Cmd is taken as well). */
const MOD = 'Ctrl';

function Cap({ children }: { children: string }) {
  return (
    <kbd
      style={{
        minWidth: 22,
        height: 22,
        padding: '0 6px',
        boxSizing: 'border-box',
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        borderRadius: 5,
        border: `1px solid ${white(0.15)}`,
        background: white(0.05),
        font: `11px ${font.mono}`,
        color: white(0.85),
      }}
    >
      {children}
    </kbd>
  );
}

export function ShortcutsTab() {
  const rows: Array<{ label: ComponentChildren; keys: string[] }> = [
    { label: SHORTCUTS_TEXT.addChannel, keys: [MOD, 'N'] },
    { label: SHORTCUTS_TEXT.openSettings, keys: [MOD, ','] },
    {
      label: (
        <>
          {SHORTCUTS_TEXT.fullRescan}
          <span style={{ color: white(0.4) }}>
            {SHORTCUTS_TEXT.on}
            {SHORTCUTS_TEXT.refresh}
          </span>
        </>
      ),
      keys: [MOD, SHORTCUTS_TEXT.click],
    },
    { label: SHORTCUTS_TEXT.closeDialog, keys: ['Esc'] },
  ];
  return (
    <div style={{ border: `1px solid ${white(0.08)}`, borderRadius: 8, background: white(0.02) }}>
      {rows.map((row, i) => (
        <div
          key={i}
          data-testid="shortcut-row"
          style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '10px 14px', borderTop: i > 0 ? `1px solid ${white(0.06)}` : 'none' }}
        >
          <span style={{ flex: 1, minWidth: 0, fontSize: 12.5, color: white(0.85) }}>{row.label}</span>
          <span style={{ display: 'flex', gap: 4 }}>
            {row.keys.map((k) => (
              <Cap key={k}>{k}</Cap>
            ))}
          </span>
        </div>
      ))}
    </div>
  );
}
