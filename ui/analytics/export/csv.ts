// The CSV text, selection and file name of a channel's post export.
import type { PostRecord } from '../data/types';
import { publicPostLink } from '../shared/postLink';
import { DAY_MS, postTime, rangeDays } from '../data/ranges';

/** Column headers of the export, in column order. */
export const CSV_COLUMNS = [
  'id',
  'published_at',
  'text',
  'views',
  'reactions',
  'forwards',
  'er_pct',
  'sr_pct',
  'has_media',
  'url',
] as const;

/**
 * The held posts to export, in held order: those dated no more than the range's
 * length ago (30 days for an unknown range); every post, dated or not, for `all`.
 */
export function selectExportPosts(posts: readonly PostRecord[], range: string, now: number): PostRecord[] {
  const days = rangeDays(range);
  if (days === null) return posts.slice();
  return posts.filter((p) => {
    const t = postTime(p);
    return t !== null && now - t <= days * DAY_MS;
  });
}

/** e.g. news-posts-30d-20260305.csv, with the date in UTC. */
export function getExportFileName(handle: string, range: string, now: number): string {
  const d = new Date(now);
  const ymd = `${d.getUTCFullYear()}${String(d.getUTCMonth() + 1).padStart(2, '0')}${String(d.getUTCDate()).padStart(2, '0')}`;
  return `${handle.replace(/^@/, '')}-posts-${range}-${ymd}.csv`;
}

const field = (v: unknown): string => `"${v === undefined || v === null ? '' : String(v).replace(/"/g, '""')}"`;

const orZero = (n: unknown) => (n === undefined || n === null ? 0 : n);

/** The whole file: the header line and one line per post, every field quoted, each line ended by LF. */
export function buildCsv(posts: readonly PostRecord[], handle: string): string {
  const lines = [CSV_COLUMNS.map(field).join(',')];
  for (const p of posts) {
    lines.push(
      [
        p.rawId,
        p.fullDate ?? '',
        p.text ?? '',
        orZero(p.views),
        orZero(p.reactions),
        orZero(p.forwards),
        p.er,
        p.sr,
        p.media ? 'true' : 'false',
        publicPostLink(handle, p.rawId),
      ]
        .map(field)
        .join(','),
    );
  }
  return lines.join('\n') + '\n';
}
