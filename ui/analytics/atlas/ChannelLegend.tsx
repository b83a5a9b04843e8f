// The list of channels in the map's top-right corner: hover lights a channel
// up, a click opens its card. It makes room while the results drawer is open.
import { bg, color, font, tint, white } from '../../foundation/theme';
import type { AtlasEvent, AtlasState } from './atlasState';
import { pressable } from '../../foundation/focus';
import { DRAWER_WIDTH } from './ResultsDrawer';

export interface ChannelLegendProps {
  channels: string[];
  state: AtlasState;
  dispatch: (event: AtlasEvent) => void;
  colourOf: (handle: string) => string | null;
  /** The results drawer is open: the legend fades out of its way. */
  hidden: boolean;
  /** Keeps presses and clicks from reaching the map. */
  onPress: (e: Event) => void;
}

export function ChannelLegend({ channels, state, dispatch, colourOf, hidden, onPress }: ChannelLegendProps) {
  const active = (h: string) => state.hoverChannel === h || state.selected === h;
  return (
    <div
      data-atlas-legend
      inert={hidden}
      onMouseDown={onPress}
      onClick={onPress}
      style={{
        position: 'absolute',
        top: 14,
        right: 14,
        maxHeight: '60%',
        overflowY: 'auto',
        borderRadius: 10,
        background: tint(bg.floating, 0.94),
        border: `1px solid ${white(0.06)}`,
        padding: '10px 12px',
        cursor: 'default',
        transition: 'opacity 0.2s, transform 0.2s',
        opacity: hidden ? 0 : 1,
        transform: hidden ? `translateX(-${DRAWER_WIDTH}px)` : 'none',
        pointerEvents: hidden ? 'none' : 'auto',
      }}
    >
      <div style={{ fontFamily: font.mono, fontSize: 10, color: white(0.45), marginBottom: 6 }}>каналы · {channels.length}</div>
      {channels.map((h) => (
        <div
          key={h}
          data-atlas-legend-row={h}
          onMouseEnter={() => dispatch({ type: 'hoverChannel', handle: h })}
          onMouseLeave={() => dispatch({ type: 'hoverChannel', handle: null })}
          role="button"
          aria-pressed={state.selected === h}
          {...pressable(() => dispatch({ type: 'toggleChannel', handle: h }))}
          style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '3px 0', cursor: 'pointer' }}
        >
          <span style={{ width: 9, height: 9, borderRadius: '50%', background: colourOf(h) ?? color.accent, boxShadow: active(h) ? `0 0 0 2px ${bg.floating}, 0 0 0 3px ${colourOf(h)}` : 'none' }} />
          <span style={{ fontFamily: font.mono, fontSize: 11, color: active(h) ? white(1) : white(0.62) }}>{h}</span>
        </div>
      ))}
    </div>
  );
}
