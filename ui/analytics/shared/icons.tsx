// Outline icons of the post metrics, drawn on a 12 × 12 grid.
import { white } from '../../foundation/theme';

const PATHS = {
  eye: 'M1 6c1.5-2.5 3-4 5-4s3.5 1.5 5 4c-1.5 2.5-3 4-5 4S2.5 8.5 1 6Z',
  heart: 'M6 10S1.5 7.5 1.5 4.5A2.5 2.5 0 0 1 6 3a2.5 2.5 0 0 1 4.5 1.5C10.5 7.5 6 10 6 10Z',
  forward: 'M2 6h7M6 3l3 3-3 3',
  comment: 'M2 3h8v5H6L3.5 10V8H2V3Z',
} as const;

/** Names of the metric icons. */
export type IconName = keyof typeof PATHS;

export function MetricIcon({ name }: { name: IconName }) {
  return (
    <svg width={11} height={11} viewBox="0 0 12 12" fill="none" stroke={white(0.5)} stroke-width={1.3} stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
      <path d={PATHS[name]} />
      {name === 'eye' && <circle cx={6} cy={6} r={1.5} />}
    </svg>
  );
}
