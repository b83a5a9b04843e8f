// The strip under the channel header that explains why the last sync failed.
import { closeButton, font, white } from '../theme';
import type { BannerType } from './classify';
import { bannerEntry, TONES } from './entries';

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
    <div
      role="status"
      data-banner={banner.type}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: '12px 16px',
        background: tone.background,
        borderBottom: `1px solid ${tone.border}`,
        fontFamily: font.ui,
      }}
    >
      <span
        style={{
          fontFamily: font.mono,
          fontSize: 9.5,
          letterSpacing: 1.2,
          padding: '3px 7px',
          borderRadius: 3,
          background: tone.tagBackground,
          color: tone.accent,
          whiteSpace: 'nowrap',
        }}
      >
        {entry.tag}
      </span>
      <div style={{ flex: 1, minWidth: 0 }}>
        <span style={{ fontSize: 12.5, fontWeight: 600, color: white(1) }}>{entry.title}</span>
        <span style={{ fontSize: 12, color: white(0.6), marginLeft: 8 }}>{banner.message || entry.defaultMessage}</span>
      </div>
      {retry && (
        <button
          type="button"
          onClick={(event) => retry(event as unknown as MouseEvent)}
          style={{
            fontFamily: font.ui,
            fontSize: 11,
            padding: '4px 10px',
            borderRadius: 4,
            background: tone.tagBackground,
            border: `1px solid ${tone.border}`,
            color: tone.accent,
            cursor: 'pointer',
            whiteSpace: 'nowrap',
          }}
        >
          {label}
        </button>
      )}
      {dismiss && (
        <button
          type="button"
          aria-label="Dismiss"
          onClick={() => dismiss()}
          style={closeButton}
        >
          ×
        </button>
      )}
    </div>
  );
}
