// An on/off switch.
import { color, tint, white } from '../theme';

export interface SwitchProps {
  on: boolean;
  /** Accessible name of the switch. */
  label: string;
  onToggle: () => void;
  disabled?: boolean;
  testId?: string;
}

/** A 36 × 20 switch: lime tint and the knob at the right when on; Space and Enter toggle it as any button. */
export function Switch({ on, label, onToggle, disabled = false, testId }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      data-testid={testId}
      disabled={disabled}
      onClick={() => onToggle()}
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
