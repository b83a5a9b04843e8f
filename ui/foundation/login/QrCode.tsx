// The login link drawn as a QR code: one rectangle per run, crisp edges.
import { useMemo } from 'preact/hooks';
import { bg, white } from '../theme';
import { qrMatrix, qrRuns } from './qr';

export interface QrCodeProps {
  /** The text to encode. */
  text: string;
  /** Side in px. */
  size?: number;
}

export function QrCode({ text, size = 220 }: QrCodeProps) {
  const { size: modules, runs } = useMemo(() => qrRuns(qrMatrix(text)), [text]);
  const radius = (10 * modules) / size;
  return (
    <svg
      data-testid="qr-code"
      width={size}
      height={size}
      viewBox={`0 0 ${modules} ${modules}`}
      shape-rendering="crispEdges"
      role="img"
      aria-label="QR code"
    >
      <rect width={modules} height={modules} rx={radius} fill={white(1)} />
      {runs.map((r) => (
        <rect key={`${r.y}-${r.x}`} x={r.x} y={r.y} width={r.w} height={1} fill={bg.window} />
      ))}
    </svg>
  );
}
