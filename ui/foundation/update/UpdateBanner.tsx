// The "update ready" strip at the top of the main column. It only listens:
// the shell decides when an update has been downloaded.
import { useEffect, useState } from 'preact/hooks';
import type { ElectronAPI } from '../bridge';
import { closeButton, color, font, tint, white } from '../theme';

const BLUE_TINT = tint(color.info, 0.18);
const BLUE_BORDER = tint(color.info, 0.35);
const BLUE_TEXT = color.infoText;

export interface UpdateBannerProps {
  /** The bridge to listen on, handed down from the app root; nothing is heard without one. */
  api?: ElectronAPI;
}

export function UpdateBanner({ api }: UpdateBannerProps) {
  const [update, setUpdate] = useState<{ version?: string } | null>(null);
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    if (!api?.updater?.on) return;
    return api.updater.on('updater:downloaded', (payload) => {
      setUpdate(payload && typeof payload === 'object' ? payload : {});
      setDismissed(false);
    });
  }, [api]);

  if (!update || dismissed) return null;

  return (
    <div
      role="status"
      data-update-banner=""
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: '12px 16px',
        background: tint(color.info, 0.08),
        borderBottom: `1px solid ${BLUE_BORDER}`,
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
          background: BLUE_TINT,
          color: BLUE_TEXT,
          whiteSpace: 'nowrap',
        }}
      >
        UPDATE READY
      </span>
      <div style={{ flex: 1, minWidth: 0 }}>
        <span style={{ fontSize: 12.5, fontWeight: 600, color: white(1) }}>Korvane {update.version ?? ''} is ready to install</span>
        <span style={{ fontSize: 12, color: white(0.6), marginLeft: 8 }}>Restart now to apply the update.</span>
      </div>
      <button
        type="button"
        onClick={() => {
          api?.updater.install().catch(() => {});
        }}
        style={{
          fontFamily: font.ui,
          fontSize: 11,
          padding: '4px 10px',
          borderRadius: 4,
          background: BLUE_TINT,
          border: `1px solid ${BLUE_BORDER}`,
          color: BLUE_TEXT,
          cursor: 'pointer',
        }}
      >
        Restart Now
      </button>
      <button
        type="button"
        aria-label="Close"
        onClick={() => setDismissed(true)}
        style={closeButton}
      >
        ×
      </button>
    </div>
  );
}
