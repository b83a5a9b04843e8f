// The strip under the channel header that explains why the last sync failed.
import { white } from '../theme';
import type { BannerType } from './classify';
import { bannerEntry, TONES } from './entries';
import { Strip } from './Strip';

/** The one banner a view holds. */
export interface Banner {
  type: BannerType | (string & {});
  message?: string;
}

export interface StatusBannerProps {
  /** The banner to draw; nothing is drawn without one. */
  banner?: Banner | null;
  /** Retry action (the view's refresh); without it no retry button is drawn. */
  onRetry?: (event: MouseEvent) => void;
  /** Label of the retry button; "Retry" by default. */
  retryLabel?: string;
  /** Dismiss action; without it no "×" is drawn. */
  onDismiss?: () => void;
  /** Sign-out, offered as "Sign in again" by an expired session instead of retry and dismiss. */
  onSignOut?: () => void;
}

export function StatusBanner({ banner, onRetry, retryLabel = 'Retry', onDismiss, onSignOut }: StatusBannerProps) {
  if (!banner) return null;
  const entry = bannerEntry(banner.type);
  const tone = TONES[entry.tone];
  const expired = banner.type === 'authExpired';
  const retry = expired ? onSignOut : entry.retry ? onRetry : undefined;
  const label = expired ? 'Sign in again' : retryLabel;
  const dismiss = expired ? undefined : onDismiss;

  return (
    <Strip
      tone={tone}
      role="status"
      marks={{ 'data-banner': banner.type }}
      tag={entry.tag}
      action={retry && { label, onClick: retry }}
      onDismiss={dismiss}
    >
      <span style={{ fontSize: 12.5, fontWeight: 600, color: white(1) }}>{entry.title}</span>
      <span style={{ fontSize: 12, color: white(0.6), marginLeft: 8 }}>{banner.message || entry.defaultMessage}</span>
    </Strip>
  );
}
