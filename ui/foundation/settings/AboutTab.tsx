// About: the running version and the state of the latest update check,
// whoever started it.
import { useEffect, useReducer, useState } from 'preact/hooks';
import { font, white } from '../theme';
import type { SettingsBridge } from './bridge';
import { Button, InfoCard, Note } from '../controls';
import { useAlive } from '../useAlive';
import { ABOUT_EVENTS, INITIAL_UPDATE_STATUS, updateStatusReducer } from './updateStatus';
import { ABOUT_TEXT } from './texts';

/** The application's identifier. */
const BUNDLE_ID = 'com.korvane.app';

export function AboutTab({ bridge }: { bridge?: SettingsBridge }) {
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
          { label: ABOUT_TEXT.app, value: ABOUT_TEXT.appName },
          { label: ABOUT_TEXT.version, value: version ?? '—', mono: true, testId: 'about-version' },
          { label: ABOUT_TEXT.bundle, value: BUNDLE_ID, mono: true },
          { label: ABOUT_TEXT.engine, value: ABOUT_TEXT.engineValue },
        ]}
      />
      <div style={{ display: 'flex', gap: 8 }}>
        <Button kind="blue" size="small" onClick={check} testId="check-updates">
          {ABOUT_TEXT.check}
        </Button>
        {status.installable && (
          <Button kind="limeSolid" size="small" onClick={install} testId="install-update">
            {ABOUT_TEXT.install}
          </Button>
        )}
      </div>
      <div data-testid="update-status" style={{ minHeight: 16, marginTop: 10, font: `11px ${font.mono}`, color: white(0.45), overflowWrap: 'anywhere' }}>
        {status.line}
      </div>
      <Note>{ABOUT_TEXT.note}</Note>
    </div>
  );
}
