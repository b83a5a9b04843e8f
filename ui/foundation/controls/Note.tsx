// Framed notes: prose, and monospace boxes for technical text.
import type { ComponentChildren } from 'preact';
import { color, font, tint, white } from '../theme';

/** A neutral note, or a warning on an amber tint. */
export function Note({ warning = false, testId, children }: { warning?: boolean; testId?: string; children?: ComponentChildren }) {
  return (
    <div
      data-testid={testId}
      data-warning={warning ? '' : undefined}
      style={{
        marginTop: 16,
        padding: '10px 12px',
        borderRadius: 6,
        fontSize: 12,
        lineHeight: 1.5,
        background: warning ? tint(color.warning, 0.08) : white(0.03),
        border: `1px solid ${warning ? tint(color.warning, 0.25) : white(0.07)}`,
        color: warning ? color.warningText : white(0.55),
      }}
    >
      {children}
    </div>
  );
}

export interface MonoBoxProps {
  /** error: a failure text on a red tint, announced as an alert; code: a command to copy, filling its row. */
  tone: 'error' | 'code';
  testId?: string;
  children?: ComponentChildren;
}

/** Monospace text in a framed box, wrapped anywhere. */
export function MonoBox({ tone, testId, children }: MonoBoxProps) {
  if (tone === 'code') {
    return (
      <code
        data-testid={testId}
        style={{ flex: 1, minWidth: 0, padding: '6px 8px', borderRadius: 6, background: white(0.04), border: `1px solid ${white(0.08)}`, font: `11px ${font.mono}`, color: white(0.8), overflowWrap: 'anywhere' }}
      >
        {children}
      </code>
    );
  }
  return (
    <div
      role="alert"
      data-testid={testId}
      style={{
        marginTop: 10,
        padding: '8px 10px',
        borderRadius: 6,
        background: tint(color.bad, 0.08),
        border: `1px solid ${tint(color.bad, 0.3)}`,
        color: color.badText,
        font: `11.5px ${font.mono}`,
        overflowWrap: 'anywhere',
        // A failure text keeps the lines it came in.
        whiteSpace: 'pre-wrap',
      }}
    >
      {children}
    </div>
  );
}
