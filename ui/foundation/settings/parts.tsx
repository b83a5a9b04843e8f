// The recurring elements of the Settings tabs: info cards, setting rows,
// notes, switches, buttons and text fields.
import type { ComponentChildren, InputHTMLAttributes, JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { bg, color, font, tint, white } from '../theme';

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

const capitals = { font: `10px ${font.mono}`, letterSpacing: 1, textTransform: 'uppercase' as const, color: white(0.45) };

export function InfoCard({ rows }: { rows: InfoRow[] }) {
  return (
    <div style={{ border: `1px solid ${white(0.08)}`, borderRadius: 8, background: white(0.02), marginBottom: 16 }}>
      {rows.map((row, i) => (
        <div
          key={row.label}
          style={{ display: 'flex', alignItems: 'baseline', gap: 16, padding: '9px 14px', borderTop: i > 0 ? `1px solid ${white(0.06)}` : 'none' }}
        >
          <span style={{ ...capitals, flex: '0 0 auto', whiteSpace: 'nowrap' }}>{row.label}</span>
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

/** A section heading inside a tab. */
export function Heading({ children }: { children?: ComponentChildren }) {
  return <div style={{ margin: '18px 0 6px', fontSize: 13, fontWeight: 600, color: white(0.9) }}>{children}</div>;
}

export interface SwitchProps {
  on: boolean;
  /** Accessible name of the switch. */
  label: string;
  onToggle: () => void;
  disabled?: boolean;
  testId?: string;
}

/** A 36 × 20 switch: lime tint and the knob at the right when on. */
export function Switch({ on, label, onToggle, disabled = false, testId }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      data-testid={testId}
      disabled={disabled}
      onClick={onToggle}
      style={{
        position: 'relative',
        width: 36,
        height: 20,
        flex: '0 0 36px',
        padding: 0,
        borderRadius: 10,
        border: `1px solid ${on ? tint(color.accent, 0.5) : white(0.15)}`,
        background: on ? tint(color.accent, 0.35) : white(0.08),
        cursor: disabled ? 'default' : 'pointer',
        opacity: disabled ? 0.55 : 1,
      }}
    >
      <span
        style={{
          position: 'absolute',
          top: 2,
          left: on ? 18 : 2,
          width: 14,
          height: 14,
          borderRadius: 7,
          background: white(1),
          transition: 'left 120ms ease',
        }}
      />
    </button>
  );
}

export type ButtonTone = 'red' | 'blue' | 'neutral' | 'lime';

const TONES: Record<ButtonTone, JSX.CSSProperties> = {
  red: { background: tint(color.bad, 0.12), border: `1px solid ${tint(color.bad, 0.35)}`, color: color.badText },
  blue: { background: tint(color.info, 0.16), border: `1px solid ${tint(color.info, 0.38)}`, color: color.infoText },
  neutral: { background: white(0.05), border: `1px solid ${white(0.12)}`, color: white(0.8) },
  lime: { background: color.accent, border: `1px solid ${color.accent}`, color: bg.window, fontWeight: 600 },
};

export interface ButtonProps {
  tone: ButtonTone;
  onClick: () => void;
  disabled?: boolean;
  testId?: string;
  children?: ComponentChildren;
}

/** A button in one of the dialog's colours; dimmed to 55 % while disabled. */
export function Button({ tone, onClick, disabled = false, testId, children }: ButtonProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      disabled={disabled}
      onClick={onClick}
      style={{
        height: 28,
        padding: '0 12px',
        borderRadius: 6,
        font: `12px ${font.ui}`,
        whiteSpace: 'nowrap',
        cursor: disabled ? 'default' : 'pointer',
        opacity: disabled ? 0.55 : 1,
        ...TONES[tone],
      }}
    >
      {children}
    </button>
  );
}

export type TextFieldProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'style' | 'class'> & {
  /** Width in px; 240 unless given. */
  width?: number;
  testId?: string;
};

/** A monospace text field, 240 × 28 px unless a width is given. */
export function TextField({ width = 240, testId, ...rest }: TextFieldProps) {
  return (
    <input
      class="korvane-input"
      data-testid={testId}
      spellcheck={false}
      autocomplete="off"
      {...rest}
      style={{
        width,
        height: 28,
        boxSizing: 'border-box',
        padding: '0 8px',
        borderRadius: 6,
        border: `1px solid ${white(0.12)}`,
        background: bg.dialog,
        color: white(0.9),
        font: `12px ${font.mono}`,
      }}
    />
  );
}

/** A red monospace box with a failure text. */
export function ErrorBox({ text, testId }: { text: string; testId?: string }) {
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
        whiteSpace: 'pre-wrap',
      }}
    >
      {text}
    </div>
  );
}

/** False once the calling component has gone: late answers are then dropped. */
export function useAlive(): { readonly current: boolean } {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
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
