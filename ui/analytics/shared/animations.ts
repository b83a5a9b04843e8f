// Keyframes the analytics views animate with, added to the document once.
import { color, tint } from '../../foundation/theme';
let installed = false;

/** Adds the spinner and drawer keyframes to the document head. */
export function ensureAnimations(): void {
  if (installed || typeof document === 'undefined') return;
  installed = true;
  const style = document.createElement('style');
  style.setAttribute('data-korvane-analytics', '');
  style.textContent = `
@keyframes korvane-spin { to { transform: rotate(360deg); } }
@keyframes korvane-drawer-in { from { transform: translateX(100%); } to { transform: translateX(0); } }
`;
  document.head.appendChild(style);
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
