// The page's buttons: one shape in three sizes and the colours the screens use.
import type { ComponentChildren, JSX } from 'preact';
import { bg, color, font, tint, white } from '../theme';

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
  | 'ghost'
  /** A quiet action of a screen's header bar (Export, Close group). */
  | 'plain';

/** Colours of a button a screen tints itself (the header's Refresh by its state). */
export interface ButtonColours {
  background: string;
  /** The border's colour; it is 1 px wide. */
  border: string;
  color: string;
}

/**
 * large: login and onboarding (36 px); medium: dialogs (32 px); small:
 * Settings rows (28 px); bar: the header bars of the channel view and its
 * screens (as high as their 11.5 px label).
 */
export type ButtonSize = 'large' | 'medium' | 'small' | 'bar';

const KINDS: Record<ButtonKind, JSX.CSSProperties> = {
  lime: { background: tint(color.accent, 0.14), border: `1px solid ${tint(color.accent, 0.35)}`, color: color.accentLight },
  limeSolid: { background: color.accent, border: `1px solid ${color.accent}`, color: bg.window },
  blue: { background: tint(color.info, 0.16), border: `1px solid ${tint(color.info, 0.38)}`, color: color.infoText },
  red: { background: tint(color.bad, 0.12), border: `1px solid ${tint(color.bad, 0.35)}`, color: color.badText },
  neutral: { background: white(0.05), border: `1px solid ${white(0.12)}`, color: white(0.8) },
  ghost: { background: 'none', border: `1px solid ${white(0.12)}`, color: white(0.75) },
  plain: { background: white(0.04), border: `1px solid ${white(0.08)}`, color: white(0.85) },
};

const SIZES: Record<ButtonSize, { box: JSX.CSSProperties; fontSize: number; weight: number; dimmed: number }> = {
  large: { box: { height: 36, padding: '0 16px', borderRadius: 6 }, fontSize: 12.5, weight: 400, dimmed: 0.6 },
  medium: { box: { height: 32, padding: '0 14px', borderRadius: 6 }, fontSize: 12.5, weight: 400, dimmed: 0.6 },
  // Settings rows and header bars keep a button's label on one line beside their text.
  small: { box: { height: 28, padding: '0 12px', borderRadius: 6, whiteSpace: 'nowrap' }, fontSize: 12, weight: 400, dimmed: 0.55 },
  bar: {
    box: { padding: '5px 12px', borderRadius: 5, whiteSpace: 'nowrap', transition: 'background 120ms, border-color 120ms, color 120ms' },
    fontSize: 11.5,
    weight: 500,
    dimmed: 0.55,
  },
};

export interface ButtonProps {
  kind: ButtonKind | ButtonColours;
  /** 'large' unless given. */
  size?: ButtonSize;
  /** Semi-bold label; solid lime buttons always have one. */
  strong?: boolean;
  disabled?: boolean;
  /** 'button' unless the button submits its form. */
  type?: 'button' | 'submit';
  onClick?: (event: MouseEvent) => void;
  /** The pointer entering (true) and leaving (false) the button. */
  onHover?: (over: boolean) => void;
  testId?: string;
  title?: string;
  /** Attributes that name the button for journeys and tests (data-action, …). */
  marks?: Record<string, string>;
  /** Extra layout of the button itself (its place in a bar). */
  placement?: JSX.CSSProperties;
  children?: ComponentChildren;
}

/** A button in one of the page's colours, dimmed while disabled. */
export function Button({ kind, size = 'large', strong = false, disabled = false, type = 'button', onClick, onHover, testId, title, marks, placement, children }: ButtonProps) {
  const look = SIZES[size];
  const weight = strong || kind === 'limeSolid' ? 600 : look.weight;
  const colours = typeof kind === 'string' ? KINDS[kind] : { background: kind.background, border: `1px solid ${kind.border}`, color: kind.color };
  return (
    <button
      type={type}
      data-testid={testId}
      title={title}
      disabled={disabled}
      {...marks}
      onClick={onClick && ((event) => onClick(event as unknown as MouseEvent))}
      onMouseEnter={onHover && (() => onHover(true))}
      onMouseLeave={onHover && (() => onHover(false))}
      style={{
        ...placement,
        ...look.box,
        font: `${weight} ${look.fontSize}px ${font.ui}`,
        cursor: disabled ? 'default' : 'pointer',
        opacity: disabled ? look.dimmed : 1,
        ...colours,
      }}
    >
      {children}
    </button>
  );
}
