// Rows of facts and settings, and the small capitals that name them.
import type { ComponentChildren } from 'preact';
import { font, white } from '../theme';

/** Small monospace capitals: the name of a field, a figure or a row. */
export const captionStyle = { font: `10px ${font.mono}`, letterSpacing: 1, textTransform: 'uppercase' as const, color: white(0.45) };

/** The name above a field or a figure, in small monospace capitals. */
export function Caption({ children }: { children?: ComponentChildren }) {
  return <div style={captionStyle}>{children}</div>;
}

/** One row of an info card. */
export interface InfoRow {
  /** Small monospace capitals at the left. */
  label: string;
  value: ComponentChildren;
  /** Technical values (paths, versions, tokens) are set in monospace. */
  mono?: boolean;
  /** Colour of the value; white at 85 % when not given. */
  tone?: string;
  /** Test id of the value, for tests and journeys. */
  testId?: string;
}

/** A framed list of label–value rows. */
export function InfoCard({ rows }: { rows: InfoRow[] }) {
  return (
    <div style={{ border: `1px solid ${white(0.08)}`, borderRadius: 8, background: white(0.02), marginBottom: 16 }}>
      {rows.map((row, i) => (
        <div
          key={row.label}
          style={{ display: 'flex', alignItems: 'baseline', gap: 16, padding: '9px 14px', borderTop: i > 0 ? `1px solid ${white(0.06)}` : 'none' }}
        >
          <span style={{ ...captionStyle, flex: '0 0 auto', whiteSpace: 'nowrap' }}>{row.label}</span>
          <span
            data-testid={row.testId}
            style={{
              flex: 1,
              minWidth: 0,
              textAlign: 'right',
              overflowWrap: 'anywhere',
              font: row.mono ? `11.5px ${font.mono}` : `12.5px ${font.ui}`,
              color: row.tone ?? white(0.85),
            }}
          >
            {row.value}
          </span>
        </div>
      ))}
    </div>
  );
}

/** A setting: label and description at the left, its control at the right. */
export function SettingRow({ label, description, children }: { label: string; description?: ComponentChildren; children?: ComponentChildren }) {
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 18, padding: '12px 0', borderBottom: `1px solid ${white(0.06)}` }}>
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ fontSize: 13, fontWeight: 500, color: white(0.9) }}>{label}</div>
        {description && <div style={{ marginTop: 3, fontSize: 11.5, lineHeight: 1.45, color: white(0.5), overflowWrap: 'anywhere' }}>{description}</div>}
      </div>
      {children !== undefined && <div style={{ flex: '0 0 auto', display: 'flex', alignItems: 'center', gap: 8 }}>{children}</div>}
    </div>
  );
}
