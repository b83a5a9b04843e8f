// The small trend line of the key figures and the feed's view curves.
import { CHART } from './palette';
import { sparklinePoints } from './sparkline';

export interface SparklineProps {
  /** Values to draw; fewer than two finite numbers leave the area empty. */
  values: readonly number[] | null | undefined;
  /** Width in px. */
  width?: number;
  /** Height in px. */
  height?: number;
  /** Narrows with its box below `width` (the line is stretched, its stroke kept). */
  fluid?: boolean;
}

export function Sparkline({ values, width = 170, height = 20, fluid = false }: SparklineProps) {
  const points = sparklinePoints(values, width, height);
  return (
    <svg
      width={fluid ? undefined : width}
      height={height}
      viewBox={`0 0 ${width} ${height}`}
      preserveAspectRatio={fluid ? 'none' : undefined}
      style={fluid ? { display: 'block', width: '100%', maxWidth: width } : { display: 'block' }}
      data-sparkline={points ? 'drawn' : 'empty'}
    >
      {points && <polyline points={points} fill="none" stroke={CHART.line} stroke-width={1.25} stroke-linejoin="round" stroke-linecap="round" vector-effect="non-scaling-stroke" />}
    </svg>
  );
}
