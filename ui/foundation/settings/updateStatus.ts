// The About tab's update line: a reducer over the updater's events and the
// tab's own check button.
import type { TextKey } from '../../i18n';
import { failureText } from './aiOutcome';

/** What the About tab shows of the latest update check. */
export interface UpdateStatus {
  /** The status line, built from a text key and an inserted value. */
  line: { key: TextKey; value: string } | null;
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
      return { line: { key: 'settings.about.checking', value: '' }, installable: event.type === 'check-started' ? state.installable : false };
    case 'updater:available': {
      const version = field(event.payload, 'version');
      return { line: { key: 'settings.about.available', value: version == null ? '' : String(version) }, installable: true };
    }
    case 'updater:none':
      return { ...state, line: { key: 'settings.about.none', value: '' } };
    case 'updater:error':
      return { ...state, line: { key: 'settings.about.failed', value: errorText(event.payload) } };
    case 'updater:downloaded':
      return { line: { key: 'settings.about.downloaded', value: '' }, installable: true };
    case 'check-failed':
      return { ...state, line: { key: 'settings.about.failed', value: failureText(event.error) } };
  }
}
