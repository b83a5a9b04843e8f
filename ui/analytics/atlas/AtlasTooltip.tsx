// The card beside the dot under the pointer: channel, text, views, topic, date.
import { bg, color, font, tint, white } from '../../foundation/theme';
import type { HoveredDot } from './atlasState';
import { atlasCompact, atlasDate, tooltipAnchor, type AtlasPoint } from './geometry';

export interface AtlasTooltipProps {
  point: AtlasPoint;
  /** Where the pointer is in the map area. */
  at: HoveredDot;
  /** The map area's width, which keeps the card inside it. */
  areaWidth: number;
  /** The channel's map colour (null: not on the map). */
  colour: string | null;
  /** The post's full text once fetched; the point's own text stands in until then. */
  text?: string;
}

export function AtlasTooltip({ point, at, areaWidth, colour, text }: AtlasTooltipProps) {
  const anchor = tooltipAnchor(at.px, at.py, areaWidth);
  return (
    <div
      data-atlas-tooltip
      style={{
        position: 'absolute',
        left: anchor.left,
        top: anchor.top,
        width: 252,
        transform: 'translate(-50%, -126%)',
        background: tint(bg.window, 0.96),
        border: `1px solid ${white(0.08)}`,
        borderRadius: 9,
        padding: '9px 11px',
        pointerEvents: 'none',
        zIndex: 6,
      }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 7 }}>
        <span style={{ width: 8, height: 8, borderRadius: '50%', background: colour ?? color.accent }} />
        <span style={{ fontFamily: font.mono, fontSize: 11, color: white(0.8) }}>{point.channel}</span>
      </div>
      <div data-atlas-tooltip-text style={{ marginTop: 6, fontSize: 12, lineHeight: 1.4, color: white(0.85), maxHeight: 150, overflow: 'hidden', whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}>
        {text ?? point.text ?? ''}
      </div>
      <div style={{ marginTop: 7, display: 'flex', gap: 10, fontFamily: font.mono, fontSize: 10, color: white(0.45) }}>
        <span>{atlasCompact(point.views)} просм.</span>
        {point.topic && <span style={{ color: color.accent }}>{point.topic}</span>}
        <span style={{ marginLeft: 'auto' }}>{atlasDate(point.date ?? point.ts)}</span>
      </div>
    </div>
  );
}
