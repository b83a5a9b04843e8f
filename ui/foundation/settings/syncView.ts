// What the Sync tab derives from the engine's cloud sync configuration.
import { SYNC_TEXT } from './texts';

/** The sync configuration as the engine reports it (fields read by the tab). */
export interface SyncConfig {
  serverUrl?: string;
  nodeToken?: string;
  enabled?: boolean;
  draining?: boolean;
  /** ISO text or milliseconds since the epoch. */
  lastSyncAt?: string | number | null;
}

/** One entry of a `sync_push_all` result. */
export interface PushEntry {
  handle?: string;
  ok?: boolean;
  posts_sent?: number;
  error?: string;
}

/** A sync server on this machine, where a development server listens. */
export const DEFAULT_SYNC_URL = 'http://127.0.0.1:3017';

/** Whether an engine answer is a record worth taking over (an object with at least one field). */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value) && Object.keys(value).length > 0;
}

/** The tab's fields as a configuration sets them. */
export function syncFields(config: SyncConfig | null): { serverUrl: string; nodeToken: string; enabled: boolean } {
  return {
    serverUrl: config?.serverUrl || DEFAULT_SYNC_URL,
    nodeToken: config?.nodeToken || '',
    enabled: config?.enabled === true,
  };
}

/** The entries of a push result; anything else reads as no entries. */
export function pushEntries(result: unknown): PushEntry[] {
  const results = (result as { results?: unknown } | null)?.results;
  return Array.isArray(results) ? results.filter((r): r is PushEntry => !!r && typeof r === 'object') : [];
}

/** The handle of a push entry with one "@" in front, whether the engine sent one or not. */
export function pushEntryHandle(entry: PushEntry): string {
  return '@' + String(entry.handle ?? '').replace(/^@/, '');
}

/** The line of one push entry after its mark and "@handle": "— N posts sent" or "— error". */
export function pushEntryDetail(entry: PushEntry): string {
  return entry.ok ? `— ${entry.posts_sent ?? 0}${SYNC_TEXT.postsSent}` : `— ${entry.error ?? ''}`;
}

/** A moment as a local time of day, or '' when it is not a valid time. */
export function timeOfDay(moment: string | number | null | undefined): string {
  if (moment == null || moment === '') return '';
  const date = new Date(moment);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleTimeString();
}
