// Bar drawing with a value grid and optional x labels.
import { barGeometry } from './barGeometry';
import { CHART } from './palette';

export interface BarChartProps {
  /** One bar per value; an empty list draws as the single value 0. */
  values: readonly number[] | null | undefined;
  width?: number;
  height?: number;
  /** Caption above the plot's left edge, upper-cased. */
  axisLabel?: string;
  /** Label at the plot's left edge. */
  startLabel?: string;
  /** Label centred under the plot; left out when not given. */
  midLabel?: string;
  /** Label at the plot's right edge. */
  endLabel?: string;
}

export function BarChart({ values, width = 480, height = 160, axisLabel, startLabel, midLabel, endLabel }: BarChartProps) {
  const g = barGeometry(values, width, height);
  const text = { fill: CHART.axis, 'font-size': 9, 'font-family': CHART.font };
  const labelY = height - 6;
  return (
    <svg width={width} height={height} viewBox={`0 0 ${width} ${height}`} style={{ display: 'block' }} data-chart="bar">
      {g.grid.map((line, k) => (
        <g key={k}>
          <line x1={g.plot.left} x2={g.plot.right} y1={line.y} y2={line.y} stroke={CHART.grid} stroke-width={1} />
          <text x={g.plot.left - 6} y={line.y} text-anchor="end" dominant-baseline="middle" {...text}>
            {line.label}
          </text>
        </g>
      ))}
      {axisLabel && (
        <text x={g.plot.left} y={g.plot.top - 4} {...text}>
          {axisLabel.toUpperCase()}
        </text>
      )}
      {g.bars.map((b, i) => (
        <rect key={i} x={b.x} y={b.y} width={b.width} height={b.height} fill={CHART.line} fill-opacity={0.85} />
      ))}
      {startLabel !== undefined && <text x={g.plot.left} y={labelY} text-anchor="start" {...text}>{startLabel}</text>}
      {midLabel !== undefined && <text x={(g.plot.left + g.plot.right) / 2} y={labelY} text-anchor="middle" {...text}>{midLabel}</text>}
      {endLabel !== undefined && <text x={g.plot.right} y={labelY} text-anchor="end" {...text}>{endLabel}</text>}
    </svg>
  );
}
