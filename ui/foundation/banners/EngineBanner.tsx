// The strip shown while the engine is down: restarting, or stopped for good
// with a button that starts Korvane again.
import { useLang } from '../../i18n';
import type { EngineState } from '../engine/engineState';
import { white } from '../theme';
import { TONES } from './entries';
import { Strip } from './Strip';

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
    <Strip
      tone={tone}
      role="alert"
      marks={{ 'data-engine-banner': engine.state }}
      tag={t('engine.banner.tag')}
      action={failed ? { label: t('engine.banner.relaunch'), onClick: () => onRelaunch(), testId: 'engine-relaunch' } : undefined}
    >
      <span style={{ fontSize: 12.5, color: white(0.85) }}>{message}</span>
      {engine.error && <span style={{ fontSize: 12, color: white(0.5), marginLeft: 8 }}>{engine.error}</span>}
    </Strip>
  );
}
