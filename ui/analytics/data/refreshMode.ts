// Which kind of refresh a click, key or explicit request asks for.
import type { RefreshMode } from './types';

/** What the refresh operation may be called with. */
export type RefreshArg = { mode: RefreshMode } | { metaKey?: boolean; shiftKey?: boolean; ctrlKey?: boolean } | null | undefined;

/**
 * The mode of a refresh: explicit, or `full` for a click with Ctrl, Shift or
 * Meta held (Ctrl is this platform's command key, as in the menu), else `scoped`.
 */
export function refreshModeOf(arg: RefreshArg): RefreshMode {
  if (!arg || typeof arg !== 'object') return 'scoped';
  if ('mode' in arg && (arg.mode === 'initial' || arg.mode === 'full' || arg.mode === 'scoped')) return arg.mode;
  const ev = arg as { metaKey?: boolean; shiftKey?: boolean; ctrlKey?: boolean };
  return ev.ctrlKey || ev.shiftKey || ev.metaKey ? 'full' : 'scoped';
}
