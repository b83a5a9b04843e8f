// Records shared by the screens of the page.

/** A [time in ms since the epoch, subscriber count] sample, oldest first. */
export type SubsSample = [number, number];

/** One element of the stored `channels` list. */
export interface ChannelRecord {
  /** Canonical handle: "@" plus a–z, 0–9 and "_". Unique in the list. */
  handle: string;
  /** Display title. */
  name: string;
  /** Subscriber count. */
  subs: number;
  /** Subscriber change label shown by the KPI strip; "+0" when created. */
  delta: string;
  /** Unread badge count; 0 when created. */
  unread: number;
  /** Subscriber history, oldest first. */
  subsHistory?: SubsSample[];
  /** The channel's groups: trimmed, lower-case, no duplicates. */
  tags?: string[];
  /** Fields added by other versions are kept and stored as they are. */
  [extra: string]: unknown;
}

/** The stored `telegramAuth` value; a demo sign-in has `phone`, `demo` and `authorized` only. */
export interface AccountRecord {
  apiId?: string;
  apiHash?: string;
  phone?: string;
  demo?: boolean;
  authorized?: boolean;
}

/** What a screen hands up when a sign-in completes. */
export type LoginRecord = { phone: string; apiId: string; apiHash: string } | { phone: string; demo: true };

/** Sync status of the channel view as the sidebar shows it. */
export type SyncStatus = 'live' | 'syncing' | 'offline' | 'error' | 'expired';

/** The engine's running background pass, shown in the sidebar. */
export interface BackgroundScan {
  handle: string;
  total_so_far: number;
  cap: number;
  /** Seconds the pass is waiting out a Telegram flood wait, when it is. */
  wait_seconds?: number;
}

/** One topic of a channel's topic profile; weight in 0..1, main topic first. */
export interface Topic {
  name: string;
  weight: number;
}
