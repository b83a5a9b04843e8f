// Bars side by side with a track, a rank label and the figure on each bar.
import { rankedBarsGeometry, type RankedItem } from './barGeometry';
import { CHART } from './palette';
import { black, white } from '../../foundation/theme';

export interface RankedBarsProps {
  /** Items in rank order. */
  items: readonly RankedItem[];
  width?: number;
  height?: number;
}

const grouping = new Intl.NumberFormat();

export function RankedBars({ items, width = 480, height = 160 }: RankedBarsProps) {
  const bars = rankedBarsGeometry(items, width, height);
  return (
    <svg width={width} height={height} viewBox={`0 0 ${width} ${height}`} style={{ display: 'block' }} data-chart="ranked">
      {bars.map((b, i) => (
        <g key={i}>
          <title>{`${items[i].label}: ${grouping.format(items[i].value)}`}</title>
          <rect x={b.x} y={b.trackY} width={b.width} height={b.trackHeight} rx={1.5} fill={CHART.grid} />
          <rect x={b.x} y={b.barY} width={b.width} height={b.barHeight} rx={1.5} fill={CHART.line} fill-opacity={0.85} />
          <text x={b.labelX} y={b.labelY} text-anchor="middle" fill={CHART.axis} font-size={9.5} font-family={CHART.font}>
            {items[i].label}
          </text>
          <text
            x={b.labelX}
            y={b.shortY}
            text-anchor="middle"
            fill={b.shortInside ? black(0.78) : white(0.85)}
            font-size={9.5}
            font-family={CHART.font}
          >
            {items[i].short}
          </text>
        </g>
      ))}
    </svg>
  );
}
