// The compact count format used for subscribers, views, reactions and forwards.

let grouping: Intl.NumberFormat | undefined;

/**
 * 1,234,567 → "1.23M"; 12,345 → "12.3k"; below 10,000 the integer with the
 * default locale's digit grouping ("9,999" under English). Negative counts get
 * "-" before the format of their magnitude; a missing or non-finite value is "—".
 */
export function formatCount(n: number | null | undefined): string {
  if (n === null || n === undefined || !Number.isFinite(n)) return '—';
  if (n < 0) return `-${formatCount(-n)}`;
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(2)}M`;
  if (n >= 10_000) return `${(n / 1_000).toFixed(1)}k`;
  grouping ??= new Intl.NumberFormat();
  return grouping.format(n);
}
