// The map layer above the dots: topic labels and channel centroids, placed in
// the same box as the dots and moved with the view.
import { color, font, white, black } from '../../foundation/theme';
import type { AtlasEvent, AtlasResult, AtlasState } from './atlasState';
import { LABEL_FONT_PX } from './geometry';

export interface MapMarksProps {
  result: AtlasResult;
  state: AtlasState;
  dispatch: (event: AtlasEvent) => void;
  colourOf: (handle: string) => string | null;
}

/** Where raw coordinates sit in the map area, as percentages of it, for the result's points. */
function placer(result: AtlasResult): (x: number, y: number) => { left: string; top: string } {
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  for (const p of result.points) {
    minX = Math.min(minX, p.x);
    maxX = Math.max(maxX, p.x);
    minY = Math.min(minY, p.y);
    maxY = Math.max(maxY, p.y);
  }
  const wx = maxX - minX || 1;
  const wy = maxY - minY || 1;
  const pct = (v: number) => `${Math.round(v * 1e6) / 1e4}%`;
  return (x, y) => ({ left: pct(0.06 + ((x - minX) / wx) * 0.88), top: pct(0.06 + ((y - minY) / wy) * 0.88) });
}

export function MapMarks({ result, state, dispatch, colourOf }: MapMarksProps) {
  const { view, hoverChannel, selected } = state;
  const unit = placer(result);
  const someoneActive = hoverChannel !== null || selected !== null;
  const active = (h: string) => hoverChannel === h || selected === h;
  return (
    <div style={{ position: 'absolute', inset: 0, transformOrigin: '0 0', transform: `translate(${view.x}px, ${view.y}px) scale(${view.s})`, pointerEvents: 'none' }}>
      {state.labels &&
        (result.topicLabels ?? []).map((l, i) => (
          <div
            key={`l${i}`}
            data-atlas-label
            style={{ position: 'absolute', ...unit(l.x, l.y), transform: 'translate(-50%, -50%)', fontSize: LABEL_FONT_PX, fontWeight: 600, color: white(0.92), textShadow: `0 1px 3px ${black(0.9)}, 0 0 10px ${black(0.8)}`, whiteSpace: 'nowrap', pointerEvents: 'none' }}
          >
            {l.name}
          </div>
        ))}
      {(result.centroids ?? []).map((c) => (
        <div
          key={`c${c.channel}`}
          data-atlas-centroid={c.channel}
          onMouseEnter={() => dispatch({ type: 'hoverChannel', handle: c.channel })}
          onMouseLeave={() => dispatch({ type: 'hoverChannel', handle: null })}
          onClick={(e) => {
            e.stopPropagation();
            dispatch({ type: 'mapClick', channel: c.channel });
          }}
          style={{
            position: 'absolute',
            ...unit(c.x, c.y),
            transform: 'translate(-50%, -50%)',
            textAlign: 'center',
            pointerEvents: 'auto',
            cursor: 'pointer',
            opacity: someoneActive && !active(c.channel) ? 0.25 : 1,
          }}
        >
          <div style={{ fontSize: 16, fontWeight: 800, color: colourOf(c.channel) ?? color.accent, lineHeight: 1 }}>✕</div>
          <div style={{ fontFamily: font.mono, fontSize: 9.5, color: white(0.85) }}>{c.channel}</div>
        </div>
      ))}
    </div>
  );
}
