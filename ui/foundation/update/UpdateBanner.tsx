// The "update ready" strip at the top of the main column. It only listens:
// the shell decides when an update has been downloaded.
import { useEffect, useState } from 'preact/hooks';
import type { ElectronAPI } from '../bridge';
import { Strip, type StripTone } from '../banners';
import { color, tint, white } from '../theme';

const TONE: StripTone = {
  background: tint(color.info, 0.08),
  border: tint(color.info, 0.35),
  accent: color.infoText,
  tagBackground: tint(color.info, 0.18),
};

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
    <Strip
      tone={TONE}
      role="status"
      marks={{ 'data-update-banner': '' }}
      tag="UPDATE READY"
      action={{
        label: 'Restart Now',
        onClick: () => {
          api?.updater.install().catch(() => {});
        },
      }}
      onDismiss={() => setDismissed(true)}
      dismissLabel="Close"
    >
      <span style={{ fontSize: 12.5, fontWeight: 600, color: white(1) }}>Korvane {update.version ?? ''} is ready to install</span>
      <span style={{ fontSize: 12, color: white(0.6), marginLeft: 8 }}>Restart now to apply the update.</span>
    </Strip>
  );
}
