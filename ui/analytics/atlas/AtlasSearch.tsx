// The search at the foot of the map: suggestion chips, the field and its send
// button, over a fade that keeps them readable above the dots.
import { bg, color, font, tint, white } from '../../foundation/theme';
import { hydeInEffect, resultsShown, type AtlasEvent, type AtlasState } from './atlasState';
import { DRAWER_WIDTH } from './ResultsDrawer';

export const SUGGESTIONS = ['AI-агенты и Claude', 'привлечение инвестиций', 'релокейт на Кипр'];

export interface AtlasSearchProps {
  state: AtlasState;
  dispatch: (event: AtlasEvent) => void;
  /** Searches for the typed text (blank text sends nothing). */
  onSearch: (typed: string) => void;
  /** Keeps presses and clicks from reaching the map. */
  onPress: (e: Event) => void;
}

export function AtlasSearch({ state, dispatch, onSearch, onPress }: AtlasSearchProps) {
  const shown = resultsShown(state);
  const rightFree = shown ? DRAWER_WIDTH : 0;
  return (
    <>
      <div style={{ position: 'absolute', left: 0, right: rightFree, bottom: 0, height: 150, background: `linear-gradient(to top, ${tint(bg.mapEdge, 0.95)}, ${tint(bg.mapEdge, 0)})`, pointerEvents: 'none' }} />
      <div
        data-atlas-composer
        onMouseDown={onPress}
        onClick={onPress}
        style={{ position: 'absolute', left: 0, right: rightFree, bottom: 24, display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 10, cursor: 'default', animation: 'korvane-atlas-rise 0.25s ease-out' }}
      >
        {!shown && (
          <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap', justifyContent: 'center' }}>
            {SUGGESTIONS.map((s) => (
              <button
                key={s}
                type="button"
                data-atlas-chip
                onClick={() => {
                  dispatch({ type: 'input', text: s });
                  onSearch(s);
                }}
                style={{ padding: '6px 12px', borderRadius: 14, border: `1px solid ${white(0.1)}`, background: tint(bg.column, 0.9), color: white(0.75), fontSize: 12, cursor: 'pointer' }}
              >
                {s}
              </button>
            ))}
          </div>
        )}
        <div
          style={{
            width: 'min(640px, 88%)',
            boxSizing: 'border-box',
            display: 'flex',
            alignItems: 'center',
            gap: 10,
            padding: '8px 8px 8px 16px',
            borderRadius: 16,
            background: tint(bg.column, 0.96),
            border: `1px solid ${shown ? tint(color.accent, 0.28) : white(0.1)}`,
          }}
        >
          <span style={{ color: white(0.45), fontSize: 16 }}>⌕</span>
          <input
            data-atlas-input
            value={state.input}
            placeholder="Опишите тему — найду похожие каналы и посты"
            aria-label="Опишите тему — найду похожие каналы и посты"
            onInput={(e) => dispatch({ type: 'input', text: (e.target as HTMLInputElement).value })}
            onKeyDown={(e) => {
              if (e.key === 'Enter') onSearch((e.target as HTMLInputElement).value);
            }}
            style={{ flex: 1, minWidth: 0, background: 'none', border: 'none', outline: 'none', color: white(0.92), fontSize: 14, fontFamily: font.ui }}
          />
          {hydeInEffect(state) && <span style={{ fontFamily: font.mono, fontSize: 10, padding: '3px 7px', borderRadius: 6, background: tint(color.accent, 0.12), color: color.accentLight }}>HyDE ON</span>}
          <button
            type="button"
            data-atlas-send
            aria-label="Искать"
            onClick={() => onSearch(state.input)}
            style={{ width: 36, height: 36, borderRadius: 10, border: 'none', background: color.accent, color: color.onAccent, fontSize: 16, fontWeight: 700, cursor: 'pointer' }}
          >
            {state.running ? '…' : '↑'}
          </button>
        </div>
      </div>
    </>
  );
}
