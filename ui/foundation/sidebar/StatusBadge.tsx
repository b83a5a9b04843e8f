// Dot and label of the channel view's sync status.
import { color, font } from '../theme';
import type { SyncStatus } from '../types';
import { ensureBaseStyles } from '../style/globalStyle';

/** The badge's states: the sync status, or `down` while the engine is not running. */
export type BadgeStatus = SyncStatus | 'down';

const LOOK: Record<BadgeStatus, { label: string; color: string }> = {
  live: { label: 'LIVE', color: color.good },
  down: { label: 'DOWN', color: color.bad },
  syncing: { label: 'SYNC', color: color.warning },
  error: { label: 'ERROR', color: color.bad },
  offline: { label: 'OFFLINE', color: color.bad },
  expired: { label: 'EXPIRED', color: color.warning },
};

export interface StatusBadgeProps {
  /** The sync status; an unknown value shows as `live`. */
  status: SyncStatus | string;
}

export function StatusBadge({ status }: StatusBadgeProps) {
  ensureBaseStyles();
  const known = (Object.prototype.hasOwnProperty.call(LOOK, status) ? status : 'live') as BadgeStatus;
  const look = LOOK[known];
  return (
    <span
      data-testid="status-badge"
      style={{ display: 'inline-flex', alignItems: 'center', gap: 5, font: `9.5px ${font.mono}`, letterSpacing: 0.8, color: look.color }}
    >
      <span style={{ position: 'relative', width: 7, height: 7 }}>
        <span style={{ position: 'absolute', inset: 0, borderRadius: '50%', background: look.color }} />
        {known === 'live' && (
          <span
            style={{
              position: 'absolute',
              inset: 0,
              borderRadius: '50%',
              border: `1px solid ${look.color}`,
              animation: 'korvane-pulse 1.6s ease-out infinite',
            }}
          />
        )}
      </span>
      {look.label}
    </span>
  );
}
