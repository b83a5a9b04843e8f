// Bar chart drawing for the group view, over the shared bar geometry and palette.
import { barGeometry } from '../charts/barGeometry';
import { CHART, c1 } from '../charts/palette';

export interface BarChartProps {
  /** One bar per value, oldest first. */
  values: readonly number[];
  /** Drawing width in px. */
  width?: number;
  /** Drawing height in px. */
  height?: number;
  /** Axis caption, drawn upper-cased above the plot. */
  caption?: string;
  /** Label under the plot's left edge. */
  startLabel?: string;
  /** Label centred under the plot. */
  middleLabel?: string;
  /** Label under the plot's right edge. */
  endLabel?: string;
}

/** Vertical bars with five grid lines and optional axis texts. */
export function BarChart({ values, width = 480, height = 160, caption, startLabel, middleLabel, endLabel }: BarChartProps) {
  const g = barGeometry(values, width, height);
  const { left, top, right } = g.plot;
  const text = { fontFamily: CHART.font, fontSize: 9, fill: CHART.axis };
  const labelY = height - 6;
  return (
    <svg width={width} height={height} viewBox={`0 0 ${width} ${height}`} role="img" data-bars={g.bars.length}>
      {g.grid.map((line, i) => (
        <g key={i}>
          <line x1={left} x2={right} y1={line.y} y2={line.y} stroke={CHART.grid} stroke-width={1} />
          <text x={left - 6} y={line.y} text-anchor="end" dominant-baseline="middle" {...text}>
            {line.label}
          </text>
        </g>
      ))}
      {g.bars.map((b, i) => (
        <rect key={i} x={b.x} y={b.y} width={b.width} height={b.height} fill={CHART.line} fill-opacity={0.85} />
      ))}
      {caption && (
        <text x={left} y={top - 4} {...text}>
          {caption.toUpperCase()}
        </text>
      )}
      {startLabel && (
        <text x={left} y={labelY} {...text}>
          {startLabel}
        </text>
      )}
      {middleLabel && (
        <text x={c1((left + right) / 2)} y={labelY} text-anchor="middle" {...text}>
          {middleLabel}
        </text>
      )}
      {endLabel && (
        <text x={right} y={labelY} text-anchor="end" {...text}>
          {endLabel}
        </text>
      )}
    </svg>
  );
}
