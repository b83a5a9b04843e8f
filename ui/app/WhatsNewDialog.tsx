// Release notes of this version, shown once after an upgrade.
import { bg, black, color, font, white } from '../foundation/theme';
import { Button } from '../foundation/controls';
import type { ReleaseNotes } from './releaseNotes';
import { useRef } from 'preact/hooks';
import { useFocusTrap } from '../foundation/focus';

export interface WhatsNewDialogProps {
  notes: ReleaseNotes;
  /** Closes the dialog (its button or a click outside the panel). */
  onClose: () => void;
}

export function WhatsNewDialog({ notes, onClose }: WhatsNewDialogProps) {
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog, { initial: '[data-testid="whats-new-close"]' });
  return (
    <div
      data-testid="whats-new-overlay"
      onClick={onClose}
      style={{ position: 'fixed', inset: 0, zIndex: 300, display: 'flex', alignItems: 'center', justifyContent: 'center', background: black(0.55), backdropFilter: 'blur(4px)' }}
    >
      <div
        ref={dialog}
        tabIndex={-1}
        data-testid="whats-new"
        role="dialog"
        aria-modal="true"
        aria-label={`What's new · v${notes.version}`}
        onClick={(e) => e.stopPropagation()}
        style={{ width: 520, maxHeight: '76vh', display: 'flex', flexDirection: 'column', background: bg.panel, border: `1px solid ${white(0.1)}`, borderRadius: 10, font: `13px ${font.ui}`, color: white(0.88) }}
      >
        <div style={{ padding: '18px 22px 12px' }}>
          <div style={{ font: `10px ${font.mono}`, letterSpacing: 1.4, textTransform: 'uppercase', color: color.accent }}>What's new · v{notes.version}</div>
          <div style={{ marginTop: 4, font: `10.5px ${font.mono}`, color: white(0.45) }}>{notes.date}</div>
        </div>
        <div tabIndex={0} style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: '0 22px 8px' }}>
          {notes.groups.map((g) => (
            <div key={g.name} style={{ marginBottom: 14 }}>
              <div style={{ fontSize: 11, fontWeight: 600, textTransform: 'uppercase', color: white(0.55), marginBottom: 6 }}>{g.name}</div>
              <ul style={{ listStyle: 'none', margin: 0, padding: 0 }}>
                {g.items.map((item, i) => (
                  <li key={i} style={{ fontSize: 13, lineHeight: 1.45, color: white(0.88), padding: '6px 0', borderTop: i > 0 ? `1px solid ${white(0.06)}` : 'none' }}>
                    {item}
                  </li>
                ))}
              </ul>
            </div>
          ))}
        </div>
        <div style={{ display: 'flex', justifyContent: 'flex-end', padding: '12px 22px 16px' }}>
          <Button kind="lime" size="medium" strong testId="whats-new-close" onClick={onClose}>
            Got it
          </Button>
        </div>
      </div>
    </div>
  );
}
