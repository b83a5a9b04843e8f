// Keyframes and pseudo-class rules that inline styles cannot express, added to
// the document once.
import { color, tint, white } from '../theme';
import { machineFontStack } from './fontStack';

const installed = new Set<string>();

/** Adds the CSS text under this id to the document head the first time it is asked for. */
export function ensureStyle(id: string, css: string): void {
  if (installed.has(id) || typeof document === 'undefined') return;
  installed.add(id);
  const el = document.createElement('style');
  el.id = `korvane-${id}`;
  el.textContent = css;
  document.head.appendChild(el);
}

/**
 * Shared animations (the live pulse, the spinner and the dialog entrance), the
 * focus ring (a 2 px outline in the accent colour on every control reached by
 * keyboard, and on text fields however they were focused; drawn inside rows,
 * cards and the feed, whose scrolling lists would cut it off), and the document's
 * own font stack cut to the family this system has.
 */
export function ensureBaseStyles(): void {
  if (!installed.has('body-font') && typeof document !== 'undefined' && document.body) {
    installed.add('body-font');
    const stack = getComputedStyle(document.body).fontFamily;
    const resolved = stack ? machineFontStack(stack) : stack;
    if (resolved !== stack) document.body.style.fontFamily = resolved;
  }
  ensureStyle(
    'base',
    `@keyframes korvane-pulse{0%{transform:scale(1);opacity:.7}100%{transform:scale(2.4);opacity:0}}
@keyframes korvane-spin{to{transform:rotate(360deg)}}
@keyframes korvane-drop-in{from{transform:translateY(-12px);opacity:0}to{transform:none;opacity:1}}
.korvane-input::placeholder{color:${white(0.3)}}
.korvane-input:focus{outline:none;border-color:${tint(color.accent, 0.5)}!important}
:focus-visible{outline:2px solid ${color.accent};outline-offset:2px}
article:focus-visible,[role="link"]:focus-visible,[data-feed-scroll]:focus-visible{outline-offset:-2px}
input:focus,textarea:focus,select:focus,.korvane-input:focus{outline:2px solid ${color.accent}!important;outline-offset:1px}
[tabindex="-1"]:focus{outline:none}
.korvane-scroll::-webkit-scrollbar{width:6px}
.korvane-scroll::-webkit-scrollbar-thumb{background:${white(0.12)};border-radius:3px}`,
  );
}
