// Building blocks shared by the login steps.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { color, font, tint, white } from '../theme';
import { Button, captionStyle, MaskedField, TextField } from '../controls';
import { useLang } from '../../i18n';
import { useFocusOnMount } from '../focus';

/** A step's heading; a step without a field to focus starts there. */
export function Title({ children }: { children: ComponentChildren }) {
  const heading = useRef<HTMLHeadingElement>(null);
  useFocusOnMount(heading);
  return (
    <h2 ref={heading} tabIndex={-1} style={{ margin: '0 0 8px', fontSize: 20, fontWeight: 600, color: white(1) }}>
      {children}
    </h2>
  );
}

export function Blurb({ children }: { children: ComponentChildren }) {
  return <p style={{ margin: '0 0 20px', fontSize: 13, lineHeight: 1.5, color: white(0.55) }}>{children}</p>;
}

export interface FieldProps {
  label?: string;
  testId?: string;
  /** A secret (the cloud password) is masked. */
  masked?: boolean;
  placeholder?: string;
  value: string;
  onInput: (value: string) => void;
  /** Enter in the field. */
  onEnter?: () => void;
  /** Takes the focus when shown. */
  focus?: boolean;
}

/** A step's text field with its caption above. */
export function Field({ label, testId, masked = false, placeholder, value, onInput, onEnter, focus = false }: FieldProps) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (focus) input.current?.focus();
  }, []);
  const Input = masked ? MaskedField : TextField;
  return (
    <label style={{ display: 'block', marginBottom: 14 }}>
      {label && <div style={{ ...captionStyle, marginBottom: 6 }}>{label}</div>}
      <Input inputRef={input} testId={testId} placeholder={placeholder} value={value} onInput={onInput} onEnter={onEnter} />
    </label>
  );
}

export function Link({ onClick, children, dim = false, testId }: { onClick: () => void; children: ComponentChildren; dim?: boolean; testId?: string }) {
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onClick}
      style={{ display: 'block', padding: 0, margin: '10px 0 0', background: 'none', border: 0, cursor: 'pointer', font: `12.5px ${font.ui}`, color: color.accent, opacity: dim ? 0.6 : 1, textAlign: 'left' }}
    >
      {children}
    </button>
  );
}

/** A step's main action: its label, and whether the step is busy with it (the button is then disabled). */
export interface StepAction {
  label: string;
  testId: string;
  busy: boolean;
  run: () => void;
}

/** The buttons at the foot of a step: "Back" where the step has one, then its main action. */
export function StepButtons({ onBack, action }: { onBack?: () => void; action?: StepAction }) {
  const { t } = useLang();
  return (
    <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, marginTop: 20 }}>
      {onBack && (
        <Button kind="ghost" onClick={onBack}>
          {t('login.button.back')}
        </Button>
      )}
      {action && (
        <Button kind="lime" strong testId={action.testId} disabled={action.busy} onClick={action.run}>
          {action.label}
        </Button>
      )}
    </div>
  );
}

export function ErrorLine({ text }: { text: string }) {
  if (!text) return null;
  return <div data-testid="login-error" style={{ marginTop: 12, fontSize: 12.5, lineHeight: 1.45, color: color.badText }}>{text}</div>;
}

export function InfoLine({ text }: { text: string }) {
  if (!text) return null;
  return <div data-testid="login-info" style={{ marginTop: 12, fontSize: 12.5, color: color.accent }}>{text}</div>;
}

export function Spinner({ size = 22 }: { size?: number }) {
  return (
    <span
      style={{
        display: 'inline-block',
        width: size,
        height: size,
        boxSizing: 'border-box',
        borderRadius: '50%',
        border: `2px solid ${tint(color.accent, 0.2)}`,
        borderTopColor: color.accent,
        animation: 'korvane-spin 0.9s linear infinite',
      }}
    />
  );
}
