// The page's buttons: one shape in three sizes and the colours the screens use.
import type { ComponentChildren, JSX } from 'preact';
import { bg, color, font, limeButton, tint, white } from '../theme';

/** What a button says by its colour. */
export type ButtonKind =
  /** The main action of a step or dialog: lime text on a lime tint. */
  | 'lime'
  /** The main action of a Settings row: dark text on solid lime. */
  | 'limeSolid'
  /** Informational or safe actions (verify, check for updates). */
  | 'blue'
  /** Actions that remove or stop something. */
  | 'red'
  /** A secondary action on a faint white ground. */
  | 'neutral'
  /** A secondary action with only an outline (Back, Cancel). */
  | 'ghost';

/** large: login and onboarding (36 px); medium: dialogs (32 px); small: Settings rows (28 px). */
export type ButtonSize = 'large' | 'medium' | 'small';

const KINDS: Record<ButtonKind, JSX.CSSProperties> = {
  lime: limeButton,
  limeSolid: { background: color.accent, border: `1px solid ${color.accent}`, color: bg.window },
  blue: { background: tint(color.info, 0.16), border: `1px solid ${tint(color.info, 0.38)}`, color: color.infoText },
  red: { background: tint(color.bad, 0.12), border: `1px solid ${tint(color.bad, 0.35)}`, color: color.badText },
  neutral: { background: white(0.05), border: `1px solid ${white(0.12)}`, color: white(0.8) },
  ghost: { background: 'none', border: `1px solid ${white(0.12)}`, color: white(0.75) },
};

const SIZES: Record<ButtonSize, { box: JSX.CSSProperties; fontSize: number; dimmed: number }> = {
  large: { box: { height: 36, padding: '0 16px' }, fontSize: 12.5, dimmed: 0.6 },
  medium: { box: { height: 32, padding: '0 14px' }, fontSize: 12.5, dimmed: 0.6 },
  // Settings rows keep a button's label on one line beside the row's text.
  small: { box: { height: 28, padding: '0 12px', whiteSpace: 'nowrap' }, fontSize: 12, dimmed: 0.55 },
};

export interface ButtonProps {
  kind: ButtonKind;
  /** 'large' unless given. */
  size?: ButtonSize;
  /** Semi-bold label; solid lime buttons always have one. */
  strong?: boolean;
  disabled?: boolean;
  /** 'button' unless the button submits its form. */
  type?: 'button' | 'submit';
  onClick?: () => void;
  testId?: string;
  title?: string;
  children?: ComponentChildren;
}

/** A button in one of the page's colours, dimmed while disabled. */
export function Button({ kind, size = 'large', strong = false, disabled = false, type = 'button', onClick, testId, title, children }: ButtonProps) {
  const look = SIZES[size];
  const weight = strong || kind === 'limeSolid' ? 600 : 400;
  return (
    <button
      type={type}
      data-testid={testId}
      title={title}
      disabled={disabled}
      onClick={onClick && (() => onClick())}
      style={{
        ...look.box,
        borderRadius: 6,
        font: `${weight} ${look.fontSize}px ${font.ui}`,
        cursor: disabled ? 'default' : 'pointer',
        opacity: disabled ? look.dimmed : 1,
        ...KINDS[kind],
      }}
    >
      {children}
    </button>
  );
}
