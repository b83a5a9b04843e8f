// Posting-time grid, its intensity legend and the reaction donut.
import { DONUT_RADIUS, DONUT_RING, DONUT_SIZE, HEAT_CELL, HEAT_HEIGHT, HEAT_STEP, HEAT_WIDTH, LEGEND_ALPHAS, donutArcs, donutTotalLabel, heatCells } from './heatmapGeometry';
import { CHART } from './palette';
import { color, tint, white } from '../../foundation/theme';

const ROWS = ['M', 'T', 'W', 'T', 'F', 'S', 'S'];
const HOURS = [0, 6, 12, 18, 23];

export interface HeatMapProps {
  /** Rows Monday to Sunday, columns hours 0 to 23. */
  grid: readonly (readonly number[])[];
}

export function HeatMap({ grid }: HeatMapProps) {
  const text = { fill: CHART.axis, 'font-size': 9, 'font-family': CHART.font };
  return (
    <svg width={HEAT_WIDTH} height={HEAT_HEIGHT} viewBox={`0 0 ${HEAT_WIDTH} ${HEAT_HEIGHT}`} style={{ display: 'block' }} data-chart="heatmap">
      {ROWS.map((r, d) => (
        <text key={d} x={18} y={d * HEAT_STEP + HEAT_CELL / 2} text-anchor="end" dominant-baseline="middle" {...text}>
          {r}
        </text>
      ))}
      {heatCells(grid).map((c) => (
        <rect key={`${c.row}-${c.hour}`} x={c.x} y={c.y} width={HEAT_CELL} height={HEAT_CELL} rx={1.5} fill={tint(color.accent, c.alpha)} />
      ))}
      {HOURS.map((h) => (
        <text key={h} x={24 + h * HEAT_STEP + HEAT_CELL / 2} y={6 * HEAT_STEP + HEAT_CELL + 12} text-anchor="middle" dominant-baseline="middle" {...text}>
          {String(h).padStart(2, '0')}
        </text>
      ))}
    </svg>
  );
}

/** "low", five swatches of rising intensity, "high". */
export function HeatLegend() {
  return (
    <span style={{ display: 'inline-flex', alignItems: 'center', gap: 4 }}>
      <span>low</span>
      {LEGEND_ALPHAS.map((a) => (
        <span key={a} style={{ width: 10, height: 10, borderRadius: 1.5, background: tint(color.accent, a), display: 'inline-block' }} />
      ))}
      <span>high</span>
    </span>
  );
}

export interface DonutProps {
  /** Slices in drawing order. */
  items: readonly { count: number; color: string }[];
}

export function Donut({ items }: DonutProps) {
  const c = DONUT_SIZE / 2;
  const total = items.reduce((s, it) => s + Math.max(0, it.count), 0);
  return (
    <svg width={DONUT_SIZE} height={DONUT_SIZE} viewBox={`0 0 ${DONUT_SIZE} ${DONUT_SIZE}`} style={{ display: 'block' }} data-chart="donut">
      <circle cx={c} cy={c} r={DONUT_RADIUS} fill="none" stroke={white(0.06)} stroke-width={DONUT_RING} />
      <g transform={`rotate(-90 ${c} ${c})`}>
        {donutArcs(items).map((arc, i) => (
          <circle
            key={i}
            cx={c}
            cy={c}
            r={DONUT_RADIUS}
            fill="none"
            stroke={arc.color}
            stroke-width={DONUT_RING}
            stroke-dasharray={arc.dashArray}
            stroke-dashoffset={arc.dashOffset}
          />
        ))}
      </g>
      <text x={c} y={c - 4} text-anchor="middle" fill={white(0.9)} font-size={16} font-weight={600} font-family={CHART.font}>
        {donutTotalLabel(total)}
      </text>
      <text x={c} y={c + 11} text-anchor="middle" fill={white(0.55)} font-size={9} font-family={CHART.font}>
        REACTIONS
      </text>
    </svg>
  );
}
