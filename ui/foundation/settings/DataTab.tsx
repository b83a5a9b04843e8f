// Data & Export: where the data lives, how to export, and clearing the post caches.
import { useState } from 'preact/hooks';
import { color, white } from '../theme';
import type { ChannelRecord } from '../types';
import type { SettingsBridge } from './bridge';
import { clearPostCaches } from './clearCache';
import { Button, InfoCard } from '../controls';
import { useAlive } from '../useAlive';
import { Heading } from './parts';
import { appDirOf } from './paths';
import { DATA_TEXT } from './texts';

export interface DataTabProps {
  bridge?: SettingsBridge;
  channels: ChannelRecord[];
  mediaDir: string;
  /** Lets go of a channel's post cache held in memory before its stored one is deleted. */
  forgetCache?: (handle: string) => void;
}

const prose = { fontSize: 12, lineHeight: 1.5, color: white(0.55) };

export function DataTab({ bridge, channels, mediaDir, forgetCache }: DataTabProps) {
  const alive = useAlive();
  const [busy, setBusy] = useState(false);
  const [cleared, setCleared] = useState(false);

  const clear = async () => {
    if (busy || !bridge || !window.confirm(DATA_TEXT.clearPrompt)) return;
    setBusy(true);
    try {
      await clearPostCaches(bridge.store, channels, forgetCache);
      if (alive.current) setCleared(true);
    } catch {
      // The screen stays as it was; the caches deleted so far stay deleted.
    }
    if (alive.current) setBusy(false);
  };

  return (
    <div>
      <InfoCard
        rows={[
          { label: DATA_TEXT.trackedChannels, value: String(channels.length), mono: true, testId: 'data-channel-count' },
          { label: DATA_TEXT.cacheLocation, value: appDirOf(mediaDir) || '—', mono: true, testId: 'data-cache-location' },
          {
            label: DATA_TEXT.media,
            value: (
              <>
                {mediaDir || '—'}
                <span style={{ color: white(0.45) }}>{DATA_TEXT.mediaNote}</span>
              </>
            ),
            mono: true,
            testId: 'data-media',
          },
        ]}
      />
      <Heading>{DATA_TEXT.export}</Heading>
      <div style={prose}>
        {DATA_TEXT.exportBefore}
        <b style={{ color: white(1) }}>{DATA_TEXT.exportButton}</b>
        {DATA_TEXT.exportAfter}
      </div>
      <Heading>{DATA_TEXT.clearHeading}</Heading>
      <div style={prose}>{DATA_TEXT.clearNote}</div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginTop: 12 }}>
        <Button kind="red" size="small" onClick={clear} disabled={busy || channels.length === 0} testId="clear-cache">
          {busy ? DATA_TEXT.clearing : DATA_TEXT.clear}
        </Button>
        {cleared && (
          <span data-testid="cache-cleared" style={{ fontSize: 12, color: color.good }}>
            {DATA_TEXT.cleared}
          </span>
        )}
      </div>
    </div>
  );
}
