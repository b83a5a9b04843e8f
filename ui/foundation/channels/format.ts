// Small display rules of the channel list.
import type { BackgroundScan } from '../types';

/** First characters of the first two words of the name, upper-cased. */
export function avatarInitials(name: string): string {
  return String(name ?? '')
    .split(' ')
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => w.charAt(0))
    .join('')
    .toUpperCase();
}

/** A stable hue for the name, from its first two character codes. */
export function avatarHue(name: string): number {
  const s = String(name ?? '');
  const a = s.length > 0 ? s.charCodeAt(0) : 0;
  const b = s.length > 1 ? s.charCodeAt(1) : 0;
  return (a * 13 + b * 7) % 360;
}

export { avatarColor } from '../theme';

/** Keeps the country prefix ("+" and one character, or one character) and hides the rest. */
export function maskPhone(phone: string): string {
  const keep = phone.startsWith('+') ? 2 : 1;
  const chars = Array.from(phone);
  return chars.slice(0, keep).join('') + '•'.repeat(Math.max(0, chars.length - keep));
}

type Lookup = (key: string, params?: Record<string, string | number>) => string;

/** How long ago the last sync was, in the coarsest whole unit. */
export function lastSyncLabel(t: Lookup, lastSync: number | null | undefined, now: number): string {
  if (lastSync == null) return t('sidebar.lastSync.never');
  const s = Math.max(0, Math.floor((now - lastSync) / 1000));
  if (s < 60) return t('sidebar.lastSync.justNow');
  const m = Math.floor(s / 60);
  if (m < 60) return t('sidebar.lastSync.minutes', { n: m });
  const h = Math.floor(m / 60);
  if (h < 24) return t('sidebar.lastSync.hours', { n: h });
  return t('sidebar.lastSync.days', { n: Math.floor(h / 24) });
}

/** Width of the background-scan bar in whole percent, at most 100. */
export function backgroundScanWidth(scan: BackgroundScan): number {
  return Math.min(100, Math.floor((scan.total_so_far / Math.max(1, scan.cap)) * 100));
}
