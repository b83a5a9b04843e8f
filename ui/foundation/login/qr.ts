// The login link as QR modules, reduced to horizontal runs for drawing.
import qrcode from 'qrcode-generator';

/** Modules of light margin on every side. */
export const QR_QUIET_ZONE = 3;

/** One horizontal run of dark modules, in module units including the quiet zone. */
export interface QrRun {
  x: number;
  y: number;
  w: number;
}

export interface QrRuns {
  /** Side of the whole square in modules, quiet zone included. */
  size: number;
  runs: QrRun[];
}

/** Encodes the text in byte mode at level L with the smallest version that holds it. */
export function qrMatrix(text: string): boolean[][] {
  const qr = qrcode(0, 'L');
  qr.addData(text, 'Byte');
  qr.make();
  const n = qr.getModuleCount();
  return Array.from({ length: n }, (_, r) => Array.from({ length: n }, (_, c) => qr.isDark(r, c)));
}

/** Each row's dark modules merged into runs, offset by the quiet zone. */
export function qrRuns(matrix: boolean[][]): QrRuns {
  const runs: QrRun[] = [];
  matrix.forEach((row, r) => {
    let start = -1;
    for (let c = 0; c <= row.length; c++) {
      const dark = c < row.length && row[c];
      if (dark && start < 0) start = c;
      else if (!dark && start >= 0) {
        runs.push({ x: start + QR_QUIET_ZONE, y: r + QR_QUIET_ZONE, w: c - start });
        start = -1;
      }
    }
  });
  return { size: matrix.length + 2 * QR_QUIET_ZONE, runs };
}
