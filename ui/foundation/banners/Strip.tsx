// The frame every banner shares: a tag, its text, an action and a dismiss "×".
import type { ComponentChildren } from 'preact';
import { closeButton, font } from '../theme';

/** The four colours of a strip. */
export interface StripTone {
  background: string;
  border: string;
  accent: string;
  tagBackground: string;
}

export interface StripProps {
  tone: StripTone;
  /** 'alert' for failures that need the person now, 'status' otherwise. */
  role: 'alert' | 'status';
  /** Attributes that name the strip for journeys and tests (data-banner, …). */
  marks?: Record<string, string>;
  /** The small capitals at the left. */
  tag: ComponentChildren;
  /** The title and message, laid out by the banner. */
  children: ComponentChildren;
  /** The one action, drawn in the strip's colours. */
  action?: { label: ComponentChildren; onClick: (event: MouseEvent) => void; testId?: string };
  /** Hides the strip; without it no "×" is drawn. */
  onDismiss?: () => void;
  /** Accessible name of the "×". */
  dismissLabel?: string;
}

export function Strip({ tone, role, marks, tag, children, action, onDismiss, dismissLabel = 'Dismiss' }: StripProps) {
  return (
    <div
      role={role}
      {...marks}
      style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '12px 16px', background: tone.background, borderBottom: `1px solid ${tone.border}`, fontFamily: font.ui }}
    >
      <span style={{ fontFamily: font.mono, fontSize: 9.5, letterSpacing: 1.2, padding: '3px 7px', borderRadius: 3, background: tone.tagBackground, color: tone.accent, whiteSpace: 'nowrap' }}>
        {tag}
      </span>
      <div style={{ flex: 1, minWidth: 0 }}>{children}</div>
      {action && (
        <button
          type="button"
          data-testid={action.testId}
          onClick={(event) => action.onClick(event as unknown as MouseEvent)}
          style={{ fontFamily: font.ui, fontSize: 11, padding: '4px 10px', borderRadius: 4, background: tone.tagBackground, border: `1px solid ${tone.border}`, color: tone.accent, cursor: 'pointer', whiteSpace: 'nowrap' }}
        >
          {action.label}
        </button>
      )}
      {onDismiss && (
        <button type="button" aria-label={dismissLabel} onClick={() => onDismiss()} style={closeButton}>
          ×
        </button>
      )}
    </div>
  );
}
