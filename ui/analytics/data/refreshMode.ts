// Which kind of refresh a click, key or explicit request asks for.
import type { RefreshMode } from './types';

/** What the refresh operation may be called with. */
export type RefreshArg = { mode: RefreshMode } | { metaKey?: boolean; shiftKey?: boolean; ctrlKey?: boolean } | null | undefined;

/** The mode of a refresh: explicit, or `full` for a Meta- or Shift-click (Ctrl does not count), else `scoped`. */
export function refreshModeOf(arg: RefreshArg): RefreshMode {
  if (!arg || typeof arg !== 'object') return 'scoped';
  if ('mode' in arg && (arg.mode === 'initial' || arg.mode === 'full' || arg.mode === 'scoped')) return arg.mode;
  const ev = arg as { metaKey?: boolean; shiftKey?: boolean };
  return ev.metaKey || ev.shiftKey ? 'full' : 'scoped';
}
