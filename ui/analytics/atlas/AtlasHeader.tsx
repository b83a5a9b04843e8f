// The atlas's top bar: back, title, counts, the local-map note and the switches.
import { bg, color, font, white } from '../../foundation/theme';
import { ToggleButton } from '../../foundation/controls';
import { hydeInEffect, type AtlasEvent, type AtlasState } from './atlasState';
import { atlasCompact } from './geometry';

export interface AtlasHeaderProps {
  state: AtlasState;
  dispatch: (event: AtlasEvent) => void;
  /** "‹": closes the overlay. */
  onClose: () => void;
}

const toggleDot = (on: boolean) => <span style={{ width: 6, height: 6, borderRadius: '50%', background: on ? color.accent : white(0.3) }} />;

export function AtlasHeader({ state, dispatch, onClose }: AtlasHeaderProps) {
  const { result, verified, labels } = state;
  const hyde = hydeInEffect(state);
  return (
    <header
      data-korvane-drag-region="true"
      style={{ height: 52, flex: '0 0 52px', boxSizing: 'border-box', padding: '0 16px 0 84px', background: bg.panel, borderBottom: `1px solid ${white(0.06)}`, display: 'flex', alignItems: 'center', gap: 12 }}
    >
      <button type="button" title="Назад" onClick={onClose} style={{ width: 30, height: 30, borderRadius: 7, border: `1px solid ${white(0.08)}`, background: white(0.04), color: white(0.85), fontSize: 18, cursor: 'pointer', lineHeight: 1 }}>
        ‹
      </button>
      <h2 style={{ margin: 0, fontSize: 15, fontWeight: 600, whiteSpace: 'nowrap', flex: '0 0 auto' }}>Атлас постов</h2>
      {result && (
        <span data-atlas-count style={{ fontFamily: font.mono, fontSize: 11, color: white(0.45), whiteSpace: 'nowrap', flex: '0 0 auto' }}>
          {atlasCompact(result.points.length)} постов · {result.channels.length} каналов
        </span>
      )}
      {result?.mode === 'local' && (
        <span data-atlas-local-note style={{ fontSize: 11.5, color: white(0.45), whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', minWidth: 0 }}>
          Локальная карта по словам — проверенный ключ OpenRouter (Настройки → AI) даст смысловую карту.
        </span>
      )}
      <div style={{ marginLeft: 'auto', display: 'flex', gap: 8, flex: '0 0 auto' }}>
        <ToggleButton
          on={hyde}
          disabled={!verified}
          title={verified ? 'HyDE: умнее (генерит гипотетический пост и ищет по нему)' : 'HyDE требует проверенный ключ OpenRouter — Настройки → AI'}
          onClick={() => dispatch({ type: 'toggleHyde' })}
        >
          {toggleDot(hyde)}
          <span style={{ fontFamily: font.mono }}>HyDE</span>
        </ToggleButton>
        <ToggleButton on={labels} onClick={() => dispatch({ type: 'toggleLabels' })}>
          {toggleDot(labels)}
          подписи
        </ToggleButton>
        <ToggleButton on={false} onClick={() => dispatch({ type: 'reset' })}>
          ⟲ перемотка
        </ToggleButton>
      </div>
    </header>
  );
}
