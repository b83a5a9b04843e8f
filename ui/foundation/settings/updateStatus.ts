// The About tab's update line: a reducer over the updater's events and the
// tab's own check button.
import { failureText } from './aiOutcome';
import { ABOUT_TEXT } from './texts';

/** What the About tab shows of the latest update check. */
export interface UpdateStatus {
  /** The status line, or null before any check. */
  line: string | null;
  /** Whether the "Restart & install" button is shown. */
  installable: boolean;
}

export const INITIAL_UPDATE_STATUS: UpdateStatus = { line: null, installable: false };

/** The update events the tab listens to. */
export const ABOUT_EVENTS = ['updater:checking', 'updater:available', 'updater:none', 'updater:error', 'updater:downloaded'] as const;

export type UpdateStatusEvent =
  | { type: (typeof ABOUT_EVENTS)[number]; payload?: unknown }
  | { type: 'check-started' }
  | { type: 'check-failed'; error: unknown };

function field(payload: unknown, name: string): unknown {
  return payload && typeof payload === 'object' ? (payload as Record<string, unknown>)[name] : undefined;
}

/** The text of an `updater:error` payload: its message, else a text payload itself, else "error". */
function errorText(payload: unknown): string {
  const message = field(payload, 'message');
  if (typeof message === 'string' && message) return message;
  if (typeof payload === 'string' && payload) return payload;
  return 'error';
}

export function updateStatusReducer(state: UpdateStatus, event: UpdateStatusEvent): UpdateStatus {
  switch (event.type) {
    case 'updater:checking':
    case 'check-started':
      return { line: ABOUT_TEXT.checking, installable: event.type === 'check-started' ? state.installable : false };
    case 'updater:available': {
      const version = field(event.payload, 'version');
      return { line: ABOUT_TEXT.available + (version == null ? '' : String(version)), installable: true };
    }
    case 'updater:none':
      return { ...state, line: ABOUT_TEXT.none };
    case 'updater:error':
      return { ...state, line: ABOUT_TEXT.failed + errorText(event.payload) };
    case 'updater:downloaded':
      return { line: ABOUT_TEXT.downloaded, installable: true };
    case 'check-failed':
      return { ...state, line: ABOUT_TEXT.failed + failureText(event.error) };
  }
}
