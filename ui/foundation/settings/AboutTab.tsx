// About: the running version and the state of the latest update check,
// whoever started it.
import { useEffect, useReducer, useState } from 'preact/hooks';
import { useLang } from '../../i18n';
import { font, white } from '../theme';
import type { SettingsBridge } from './bridge';
import { Button, InfoCard, Note, useAlive } from './parts';
import { ABOUT_EVENTS, INITIAL_UPDATE_STATUS, updateStatusReducer } from './updateStatus';

/** The application's identifier. */
const BUNDLE_ID = 'com.korvane.app';

export function AboutTab({ bridge }: { bridge?: SettingsBridge }) {
  const { t } = useLang();
  const alive = useAlive();
  const [version, setVersion] = useState<string | null>(null);
  const [status, dispatch] = useReducer(updateStatusReducer, INITIAL_UPDATE_STATUS);

  useEffect(() => {
    const updater = bridge?.updater;
    if (!updater) return;
    updater.currentVersion().then(
      (v) => {
        if (alive.current && typeof v === 'string') setVersion(v);
      },
      () => {},
    );
    const offs = ABOUT_EVENTS.map((type) => updater.on(type, (payload) => dispatch({ type, payload })));
    return () => offs.forEach((off) => off());
  }, [bridge]);

  const check = () => {
    dispatch({ type: 'check-started' });
    bridge?.updater.check().catch((error) => {
      if (alive.current) dispatch({ type: 'check-failed', error });
    });
  };
  const install = () => {
    bridge?.updater.install().catch(() => {});
  };

  return (
    <div>
      <InfoCard
        rows={[
          { label: t('settings.about.app'), value: t('settings.about.appName') },
          { label: t('settings.about.version'), value: version ?? '—', mono: true, testId: 'about-version' },
          { label: t('settings.about.bundle'), value: BUNDLE_ID, mono: true },
          { label: t('settings.about.engine'), value: t('settings.about.engineValue') },
        ]}
      />
      <div style={{ display: 'flex', gap: 8 }}>
        <Button tone="blue" onClick={check} testId="check-updates">
          {t('settings.about.check')}
        </Button>
        {status.installable && (
          <Button tone="lime" onClick={install} testId="install-update">
            {t('settings.about.install')}
          </Button>
        )}
      </div>
      <div data-testid="update-status" style={{ minHeight: 16, marginTop: 10, font: `11px ${font.mono}`, color: white(0.45), overflowWrap: 'anywhere' }}>
        {status.line ? t(status.line.key) + status.line.value : ''}
      </div>
      <Note>{t('settings.about.note')}</Note>
    </div>
  );
}
