// How each banner kind looks: its tone, tag, title and default message.
import type { BannerType } from './classify';
import { color, tint } from '../theme';

export type Tone = 'error' | 'warning';

export interface BannerEntry {
  tone: Tone;
  tag: string;
  title: string;
  defaultMessage: string;
  /** Whether a retry button is drawn when the view offers a retry action. */
  retry: boolean;
}

export const BANNERS: Record<BannerType, BannerEntry> = {
  connection: {
    tone: 'error',
    tag: 'CONNECTION LOST',
    title: 'Telegram disconnected',
    defaultMessage: "We've lost the connection to Telegram. Probably a network blip — we'll retry automatically.",
    retry: true,
  },
  rateLimit: {
    tone: 'warning',
    tag: 'THROTTLED',
    title: 'Rate-limited (FLOOD_WAIT)',
    defaultMessage: 'Telegram asked us to slow down. Korvane is pausing sync until the cooldown clears.',
    retry: true,
  },
  channelPrivate: {
    tone: 'warning',
    tag: 'NO ACCESS',
    title: 'Channel went private',
    defaultMessage: 'This channel changed to private and we no longer have access to its analytics.',
    retry: true,
  },
  channelDeleted: {
    tone: 'error',
    tag: 'GONE',
    title: 'Channel deleted',
    defaultMessage: "The owner deleted this channel. We can't pull new data, but you can keep the snapshot.",
    retry: true,
  },
  scanFailed: {
    tone: 'error',
    tag: 'SCAN FAILED',
    title: "Couldn't fetch posts",
    defaultMessage: 'The scan ended with an error. Cached posts are still shown below.',
    retry: true,
  },
  authExpired: {
    tone: 'error',
    tag: 'SESSION EXPIRED',
    title: 'Telegram sign-in needed',
    defaultMessage: 'Your Telegram session is no longer authorised. Sign in again to resume syncing.',
    retry: true,
  },
  // A failed export is not fixed by refreshing the channel, so it offers no retry;
  // the user presses Export again once the cause is dealt with.
  exportFailed: {
    tone: 'warning',
    tag: 'EXPORT FAILED',
    title: "Couldn't export CSV",
    defaultMessage: 'The CSV file could not be written.',
    retry: false,
  },
};

export const TONES: Record<Tone, { background: string; border: string; accent: string; tagBackground: string }> = {
  error: {
    background: tint(color.bad, 0.08),
    border: tint(color.bad, 0.35),
    accent: color.badText,
    tagBackground: tint(color.bad, 0.18),
  },
  warning: {
    background: tint(color.warning, 0.06),
    border: tint(color.warning, 0.3),
    accent: color.warning,
    tagBackground: tint(color.warning, 0.15),
  },
};

/** The entry for a kind; an unknown kind looks like a failed scan. */
export function bannerEntry(type: string): BannerEntry {
  return (BANNERS as Record<string, BannerEntry>)[type] ?? BANNERS.scanFailed;
}
