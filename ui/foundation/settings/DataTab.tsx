// Data & Export: where the data lives, how to export, and clearing the post caches.
import { useState } from 'preact/hooks';
import { useLang } from '../../i18n';
import { color, white } from '../theme';
import type { ChannelRecord } from '../types';
import type { SettingsBridge } from './bridge';
import { clearPostCaches } from './clearCache';
import { Button, Heading, InfoCard, useAlive } from './parts';
import { appDirOf } from './paths';

export interface DataTabProps {
  bridge?: SettingsBridge;
  channels: ChannelRecord[];
  mediaDir: string;
  /** Lets go of a channel's post cache held in memory before its stored one is deleted. */
  forgetCache?: (handle: string) => void;
}

const prose = { fontSize: 12, lineHeight: 1.5, color: white(0.55) };

export function DataTab({ bridge, channels, mediaDir, forgetCache }: DataTabProps) {
  const { t } = useLang();
  const alive = useAlive();
  const [busy, setBusy] = useState(false);
  const [cleared, setCleared] = useState(false);

  const clear = async () => {
    if (busy || !bridge || !window.confirm(t('settings.data.clearPrompt'))) return;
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
          { label: t('settings.data.trackedChannels'), value: String(channels.length), mono: true, testId: 'data-channel-count' },
          { label: t('settings.data.cacheLocation'), value: appDirOf(mediaDir) || '—', mono: true, testId: 'data-cache-location' },
          {
            label: t('settings.data.media'),
            value: (
              <>
                {mediaDir || '—'}
                <span style={{ color: white(0.45) }}>{t('settings.data.mediaNote')}</span>
              </>
            ),
            mono: true,
            testId: 'data-media',
          },
        ]}
      />
      <Heading>{t('settings.data.export')}</Heading>
      <div style={prose}>
        {t('settings.data.exportBefore')}
        <b style={{ color: white(1) }}>{t('header.export')}</b>
        {t('settings.data.exportAfter')}
      </div>
      <Heading>{t('settings.data.clearHeading')}</Heading>
      <div style={prose}>{t('settings.data.clearNote')}</div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginTop: 12 }}>
        <Button tone="red" onClick={clear} disabled={busy || channels.length === 0} testId="clear-cache">
          {busy ? t('settings.data.clearing') : t('settings.data.clear')}
        </Button>
        {cleared && (
          <span data-testid="cache-cleared" style={{ fontSize: 12, color: color.good }}>
            {t('settings.data.cleared')}
          </span>
        )}
      </div>
    </div>
  );
}
