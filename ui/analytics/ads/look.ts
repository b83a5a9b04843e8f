// Colours of the ad verdicts and the few shared pieces of the assistant's look.
import { bg, color, tint, white } from '../../foundation/theme';
import type { Verdict } from './adScore';

/** Text, background and border colours of each verdict. */
export const VERDICT_COLORS: Record<Verdict, { color: string; background: string; border: string }> = {
  excellent: { color: color.accentLight, background: tint(color.accent, 0.12), border: tint(color.accent, 0.35) },
  strong: { color: color.accent, background: tint(color.accent, 0.1), border: tint(color.accent, 0.28) },
  medium: { color: color.warning, background: tint(color.warning, 0.1), border: tint(color.warning, 0.3) },
  weak: { color: color.weakText, background: tint(color.bad, 0.1), border: tint(color.bad, 0.3) },
};

/** The lime look of the current choice of a switch or tab. */
export const CURRENT_CHOICE = { color: color.accentLight, background: tint(color.accent, 0.12) } as const;

/** Header bar shared by the full-width analytics screens. */
export const SCREEN_HEADER = {
  display: 'flex',
  alignItems: 'center',
  gap: 14,
  padding: '10px 18px',
  background: bg.panel,
  borderBottom: `1px solid ${white(0.06)}`,
  flexShrink: 0,
} as const;

/** The 28 × 28 "←" back button of those screens. */
export const BACK_BUTTON = {
  width: 28,
  height: 28,
  borderRadius: 6,
  border: `1px solid ${white(0.08)}`,
  background: white(0.04),
  color: white(0.85),
  cursor: 'pointer',
  fontSize: 14,
  padding: 0,
  flexShrink: 0,
} as const;
