// Keyframes the analytics views animate with, added to the document once.
import { ensureStyle } from '../../foundation/style/globalStyle';
import { color, tint } from '../../foundation/theme';

/** Adds the spinner and drawer keyframes to the document head. */
export function ensureAnimations(): void {
  ensureStyle(
    'analytics',
    `@keyframes korvane-spin { to { transform: rotate(360deg); } }
@keyframes korvane-drawer-in { from { transform: translateX(100%); } to { transform: translateX(0); } }`,
  );
}

/** A ring spinner: `size` px with a ring of `ring` px turning once per `period` s. */
export function spinnerStyle(size: number, ring: number, period: number) {
  ensureAnimations();
  return {
    width: size,
    height: size,
    boxSizing: 'border-box' as const,
    borderRadius: '50%',
    border: `${ring}px solid ${tint(color.accent, 0.3)}`,
    borderTopColor: color.accent,
    animation: `korvane-spin ${period}s linear infinite`,
    display: 'inline-block',
  };
}
