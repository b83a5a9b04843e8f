// Dotted version comparison.

/** Negative when `a` is older than `b`, positive when newer, 0 when equal. Non-numbers count as 0. */
export function compareVersions(a: string, b: string): number {
  const pa = String(a ?? '').split('.');
  const pb = String(b ?? '').split('.');
  const piece = (p: string | undefined) => {
    const n = Number.parseInt(p ?? '', 10);
    return Number.isFinite(n) ? n : 0;
  };
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = piece(pa[i]) - piece(pb[i]);
    if (d !== 0) return Math.sign(d);
  }
  return 0;
}
