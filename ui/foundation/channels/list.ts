// The channel list operations. Pure: each takes the list and returns the next one,
// the caller stores it.
import type { ChannelRecord, SubsSample } from '../types';
import { canonicalHandle } from './canonical';
import { normaliseTags } from '../../../sidecar/src/shared/tags';

const HOUR = 3_600_000;
const DAY = 86_400_000;
/** A repeated subscriber count is sampled again only after this long. */
export const HISTORY_RESAMPLE_MS = 6 * HOUR;
/** History entries older than this are dropped. */
export const HISTORY_KEEP_MS = 31 * DAY;
/** Window of the change shown beside a channel's name. */
export const CHANGE_WINDOW_MS = 30 * DAY;

/** Shown until the user adds, removes or updates anything; never stored on their own. */
export const SAMPLE_CHANNELS: readonly ChannelRecord[] = Object.freeze([
  { handle: '@techpulse_daily', name: 'TechPulse Daily', subs: 0, delta: '+0', unread: 0 },
  { handle: '@tehnoblog_ru', name: 'Техноблог', subs: 0, delta: '+0', unread: 0 },
]);

/** A sample handle of earlier builds; lists stored by them drop it on load. */
export const RETIRED_SAMPLE_HANDLE = '@korvane_demo';

export function sampleChannels(): ChannelRecord[] {
  return SAMPLE_CHANNELS.map((c) => ({ ...c }));
}

export interface LoadedList {
  /** The list to show: the cleaned stored list, or the samples when it is empty. */
  channels: ChannelRecord[];
  /** The cleaned list to write back, when cleaning changed the stored one. */
  write: ChannelRecord[] | null;
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** Cleans a stored `channels` value: canonical handles, first of each handle wins. */
export function loadChannelList(stored: unknown): LoadedList {
  if (!Array.isArray(stored)) return { channels: sampleChannels(), write: null };
  // Entries that are not records cannot be shown or scanned; they are dropped
  // instead of breaking the whole list.
  const kept = stored.filter(
    (r) => isRecord(r) && canonicalHandle(String(r.handle ?? '')) !== RETIRED_SAMPLE_HANDLE,
  ) as ChannelRecord[];
  const seen = new Set<string>();
  const result: ChannelRecord[] = [];
  for (const r of kept) {
    const handle = canonicalHandle(String(r.handle ?? ''));
    if (seen.has(handle)) continue;
    seen.add(handle);
    result.push(r.handle === handle ? r : { ...r, handle });
  }
  const changed =
    result.length !== stored.length || result.some((r, i) => r.handle !== (stored[i] as ChannelRecord)?.handle);
  return { channels: result.length ? result : sampleChannels(), write: changed ? result : null };
}

/**
 * Appends the record under its canonical handle; null when that handle is listed
 * already, or when nothing of the typed text survives (such as "@@@"): a bare "@"
 * names no channel and could never be scanned.
 */
export function addChannel(list: ChannelRecord[], record: ChannelRecord): ChannelRecord[] | null {
  const handle = canonicalHandle(String(record.handle ?? ''));
  if (handle === '@' || list.some((c) => c.handle === handle)) return null;
  return [...list, { ...record, handle }];
}

export function removeChannel(list: ChannelRecord[], handle: string): ChannelRecord[] {
  return list.filter((c) => c.handle !== handle);
}

/** The subscriber history after a new count: sampled on change or every 6 h, 31 days kept. */
export function nextSubsHistory(history: unknown, subs: number, now: number): SubsSample[] {
  const h: SubsSample[] = Array.isArray(history) ? [...(history as SubsSample[])] : [];
  const last = h[h.length - 1];
  if (!last || last[1] !== subs || now - last[0] > HISTORY_RESAMPLE_MS) h.push([now, subs]);
  return h.filter((e) => now - e[0] <= HISTORY_KEEP_MS);
}

/** Writes `changes` over the record with this handle; a numeric `subs` feeds its history. */
export function updateChannel(
  list: ChannelRecord[],
  handle: string,
  changes: Partial<ChannelRecord>,
  now: number,
): ChannelRecord[] {
  return list.map((c) => {
    if (c.handle !== handle) return c;
    const next: ChannelRecord = { ...c, ...changes };
    if (typeof changes.subs === 'number') next.subsHistory = nextSubsHistory(c.subsHistory, changes.subs, now);
    return next;
  });
}

/** Subscribers gained over the last thirty days (negative when lost); 0 without two samples. */
export function thirtyDayChange(record: ChannelRecord, now: number): number {
  const h = record.subsHistory;
  if (!Array.isArray(h) || h.length < 2 || typeof record.subs !== 'number') return 0;
  const from = h.find((e) => e[0] >= now - CHANGE_WINDOW_MS) ?? h[0];
  return record.subs - from[1];
}

/** Channels whose name or handle contains the trimmed, lower-cased filter text. */
export function filterChannels(list: ChannelRecord[], filter: string): ChannelRecord[] {
  const q = filter.trim().toLowerCase();
  if (!q) return list;
  return list.filter(
    (c) => String(c.name ?? '').toLowerCase().includes(q) || String(c.handle ?? '').toLowerCase().includes(q),
  );
}

export { normaliseTags };

/** Every tag used by a channel, in the locale's order. */
export function knownTags(list: ChannelRecord[]): string[] {
  const all = new Set<string>();
  for (const c of list) for (const t of normaliseTags(c.tags)) all.add(t);
  return [...all].sort((a, b) => a.localeCompare(b));
}

export function tagChannelCount(list: ChannelRecord[], tag: string): number {
  return list.filter((c) => normaliseTags(c.tags).includes(tag)).length;
}
