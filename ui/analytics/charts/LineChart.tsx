// Line and area drawings with their value grid.
import { useId } from 'preact/hooks';
import { areaGeometry, lineGeometry, type LineGeometry } from './lineGeometry';
import { CHART } from './palette';

export interface LineChartProps {
  /** Series to draw, oldest first. */
  values: readonly number[] | null | undefined;
  width?: number;
  height?: number;
  /** Caption written above the plot's left edge, upper-cased. */
  axisLabel?: string;
}

function Grid({ g }: { g: LineGeometry }) {
  return (
    <g>
      {g.grid.map((line, k) => (
        <g key={k}>
          <line x1={g.plot.left} x2={g.plot.right} y1={line.y} y2={line.y} stroke={CHART.grid} stroke-width={1} />
          <text x={g.plot.left - 6} y={line.y} text-anchor="end" dominant-baseline="middle" fill={CHART.axis} font-size={9} font-family={CHART.font}>
            {line.label}
          </text>
        </g>
      ))}
    </g>
  );
}

function Caption({ g, text }: { g: LineGeometry; text?: string }) {
  if (!text) return null;
  return (
    <text x={g.plot.left} y={g.plot.top - 4} fill={CHART.axis} font-size={9} font-family={CHART.font}>
      {text.toUpperCase()}
    </text>
  );
}

export function LineChart({ values, width = 480, height = 140, axisLabel }: LineChartProps) {
  const g = lineGeometry(values, width, height);
  const last = g?.points[g.points.length - 1];
  return (
    <svg width={width} height={height} viewBox={`0 0 ${width} ${height}`} style={{ display: 'block' }} data-chart="line">
      {g && last && (
        <>
          <Grid g={g} />
          <Caption g={g} text={axisLabel} />
          <path d={g.path || ''} fill="none" stroke={CHART.line} stroke-width={1.5} stroke-linejoin="round" stroke-linecap="round" />
          <circle cx={last.x} cy={last.y} r={2.5} fill={CHART.line} />
        </>
      )}
    </svg>
  );
}

export function AreaChart({ values, width = 480, height = 140, axisLabel }: LineChartProps) {
  const g = areaGeometry(values, width, height);
  const gradient = `area-${useId()}`;
  return (
    <svg width={width} height={height} viewBox={`0 0 ${width} ${height}`} style={{ display: 'block' }} data-chart="area">
      {g && (
        <>
          <defs>
            <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stop-color={CHART.line} stop-opacity={0.32} />
              <stop offset="100%" stop-color={CHART.line} stop-opacity={0.02} />
            </linearGradient>
          </defs>
          <Grid g={g} />
          <Caption g={g} text={axisLabel} />
          <path d={g.areaPath || ''} fill={`url(#${gradient})`} stroke="none" />
          <path d={g.path || ''} fill="none" stroke={CHART.line} stroke-width={1.5} />
        </>
      )}
    </svg>
  );
}
