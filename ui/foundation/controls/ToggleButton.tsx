// The buttons of the full-window overlays' header bars (atlas, sources): a
// lime look while pressed, quiet otherwise.
import type { ComponentChildren } from 'preact';
import { color, tint, white } from '../theme';

export interface ToggleButtonProps {
  /** Pressed (a switch that is on); without it the button is a plain action and says no state. */
  on?: boolean;
  disabled?: boolean;
  title?: string;
  onClick: () => void;
  /** Attributes that name the button for journeys and tests (data-action, …). */
  marks?: Record<string, string>;
  children: ComponentChildren;
}

export function ToggleButton({ on, disabled = false, title, onClick, marks, children }: ToggleButtonProps) {
  const lit = on === true;
  return (
    <button
      type="button"
      title={title}
      disabled={disabled}
      aria-pressed={on}
      {...marks}
      onClick={() => onClick()}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 7,
        padding: '7px 12px',
        borderRadius: 7,
        fontWeight: 500,
        fontSize: 12,
        whiteSpace: 'nowrap',
        cursor: disabled ? 'default' : 'pointer',
        opacity: disabled ? 0.4 : 1,
        background: lit ? tint(color.accent, 0.12) : white(0.04),
        color: lit ? color.accentLight : white(0.7),
        border: `1px solid ${lit ? tint(color.accent, 0.32) : white(0.08)}`,
      }}
    >
      {children}
    </button>
  );
}
