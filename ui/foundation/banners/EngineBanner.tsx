// The strip shown while the engine is down: restarting, or stopped for good
// with a button that starts Korvane again.
import { useLang } from '../../i18n';
import type { EngineState } from '../engine/engineState';
import { font, white } from '../theme';
import { TONES } from './entries';

export interface EngineBannerProps {
  engine: EngineState;
  /** Starts Korvane again; offered once the restarts ran out. */
  onRelaunch: () => void;
}

export function EngineBanner({ engine, onRelaunch }: EngineBannerProps) {
  const { t } = useLang();
  if (engine.state === 'running') return null;
  const failed = engine.state === 'failed';
  const tone = TONES[failed ? 'error' : 'warning'];
  const message = failed
    ? t('engine.banner.failed')
    : t('engine.banner.restarting', { current: engine.attempt, total: engine.max });
  return (
    <div
      role="alert"
      data-engine-banner={engine.state}
      style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '12px 16px', background: tone.background, borderBottom: `1px solid ${tone.border}`, fontFamily: font.ui }}
    >
      <span style={{ fontFamily: font.mono, fontSize: 9.5, letterSpacing: 1.2, padding: '3px 7px', borderRadius: 3, background: tone.tagBackground, color: tone.accent, whiteSpace: 'nowrap' }}>
        {t('engine.banner.tag')}
      </span>
      <div style={{ flex: 1, minWidth: 0 }}>
        <span style={{ fontSize: 12.5, color: white(0.85) }}>{message}</span>
        {engine.error && <span style={{ fontSize: 12, color: white(0.5), marginLeft: 8 }}>{engine.error}</span>}
      </div>
      {failed && (
        <button
          type="button"
          data-testid="engine-relaunch"
          onClick={onRelaunch}
          style={{ fontFamily: font.ui, fontSize: 11, padding: '4px 10px', borderRadius: 4, background: tone.tagBackground, border: `1px solid ${tone.border}`, color: tone.accent, cursor: 'pointer', whiteSpace: 'nowrap' }}
        >
          {t('engine.banner.relaunch')}
        </button>
      )}
    </div>
  );
}
