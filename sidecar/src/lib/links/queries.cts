// Sources, citations and the channel network, read from the archive's link
// tables (see tables.cjs). A range is the dashboard's: posts published within
// its days before `now` (all of them for 'all').
import type { Database } from 'better-sqlite3';
import { rangeDays, isRange, type Range } from '../../shared/windows.js';

export interface SourceRow {
  key: string;
  handle: string | null;
  channel_id: string | null;
  title: string | null;
  forwards: number;
  mentions: number;
  posts: number;
  share: number;
  views: number;
  tracked: boolean;
}

export interface SourcesAnswer {
  handle: string;
  range: Range;
  posts: number;
  sources: SourceRow[];
  hidden: { forwards: number; posts: number; views: number };
}

export interface RecentPost {
  handle: string;
  raw_id: number;
  published_at: string | null;
  text: string;
}

export interface CitedByRow {
  handle: string;
  title: string | null;
  forwards: number;
  mentions: number;
  posts: number;
  recent: RecentPost[];
}

export interface NetNode {
  key: string;
  handle: string | null;
  title: string | null;
  subs: number | null;
  tracked: boolean;
}

export interface NetEdge {
  from: string;
  to: string;
  forwards: number;
  mentions: number;
  weight: number;
}

/** The range asked for, '30d' for anything else (as the summary reads it). */
export function rangeOf(v: unknown): Range {
  return isRange(v) ? v : '30d';
}

/** The earliest publication time (ISO) of a range at `now`, or null for all time. */
export function sinceOf(range: Range, now: number): string | null {
  const days = rangeDays(range);
  return days === null ? null : new Date(now - days * 86_400_000).toISOString();
}

const RECENT = 3;
const EXCERPT = 200;

// The channel's posts in the range, then one row per (source, post) so a post
// that both forwards from and mentions a source counts once in posts and views.
const SOURCES = `
  WITH mine AS (
    SELECT p.id, coalesce(f.views, 0) AS views FROM archive_posts p LEFT JOIN archive_post_figures f ON f.post_id = p.id
    WHERE p.handle = @h AND (@since IS NULL OR p.published_at >= @since)),
  per AS (
    SELECT r.key, r.post_id, max(r.kind = 'forward') AS fw, max(r.kind = 'mention') AS mn,
           max(r.handle) AS handle, max(r.channel_id) AS channel_id, max(r.title) AS title
    FROM archive_post_refs r JOIN mine ON mine.id = r.post_id GROUP BY r.key, r.post_id)
  SELECT per.key, max(per.handle) AS handle, max(per.channel_id) AS channel_id, coalesce(max(c.name), max(per.title)) AS title,
         sum(per.fw) AS forwards, sum(per.mn) AS mentions, count(*) AS posts, sum(mine.views) AS views
  FROM per JOIN mine ON mine.id = per.post_id LEFT JOIN archive_channels c ON c.handle = per.handle
  GROUP BY per.key ORDER BY posts DESC, per.key`;

const COUNTS = `
  SELECT count(*) AS posts,
         coalesce(sum(l.fwd_kind = 'hidden'), 0) AS hidden,
         coalesce(sum(CASE WHEN l.fwd_kind = 'hidden' THEN coalesce(f.views, 0) ELSE 0 END), 0) AS hidden_views
  FROM archive_posts p LEFT JOIN archive_post_links l ON l.post_id = p.id LEFT JOIN archive_post_figures f ON f.post_id = p.id
  WHERE p.handle = @h AND (@since IS NULL OR p.published_at >= @since)`;

/** The sources of `handle`'s posts in the range. `tracked`: the user's channel list. */
export function channelSources(db: Database, handle: string, range: Range, tracked: ReadonlySet<string>, now: number): SourcesAnswer {
  const since = sinceOf(range, now);
  const counts = db.prepare(COUNTS).get({ h: handle, since }) as { posts: number; hidden: number; hidden_views: number };
  const rows = db.prepare(SOURCES).all({ h: handle, since }) as Array<Omit<SourceRow, 'share' | 'tracked'>>;
  const posts = counts.posts;
  return {
    handle,
    range,
    posts,
    sources: rows.map((r) => ({ ...r, share: posts ? r.posts / posts : 0, tracked: !!r.handle && tracked.has(r.handle) })),
    hidden: { forwards: counts.hidden, posts: counts.hidden, views: counts.hidden_views },
  };
}

const CITED_BY = `
  WITH per AS (
    SELECT p.handle, r.post_id, max(r.kind = 'forward') AS fw, max(r.kind = 'mention') AS mn
    FROM archive_post_refs r JOIN archive_posts p ON p.id = r.post_id
    WHERE r.key = @h AND (@since IS NULL OR p.published_at >= @since) AND p.handle <> @h
    GROUP BY p.handle, r.post_id)
  SELECT per.handle, c.name AS title, sum(per.fw) AS forwards, sum(per.mn) AS mentions, count(*) AS posts
  FROM per LEFT JOIN archive_channels c ON c.handle = per.handle
  GROUP BY per.handle ORDER BY posts DESC, per.handle`;

const CITED_RECENT = `
  SELECT p.handle, p.raw_id, p.published_at, p.text FROM archive_post_refs r JOIN archive_posts p ON p.id = r.post_id
  WHERE r.key = @h AND p.handle = @from AND (@since IS NULL OR p.published_at >= @since)
  GROUP BY p.id ORDER BY p.published_at DESC, p.raw_id DESC LIMIT ${RECENT}`;

/** The tracked channels whose posts in the range forward from or mention `handle`. */
export function channelCitedBy(db: Database, handle: string, range: Range, tracked: ReadonlySet<string>, now: number): { handle: string; range: Range; cited_by: CitedByRow[] } {
  const since = sinceOf(range, now);
  const recent = db.prepare(CITED_RECENT);
  const rows = (db.prepare(CITED_BY).all({ h: handle, since }) as Array<Omit<CitedByRow, 'recent'>>).filter((r) => tracked.has(r.handle));
  return {
    handle,
    range,
    cited_by: rows.map((r) => ({
      ...r,
      recent: (recent.all({ h: handle, since, from: r.handle }) as RecentPost[]).map((p) => ({ ...p, text: Array.from(p.text || '').slice(0, EXCERPT).join('') })),
    })),
  };
}

/** Every tracked channel and each one's `top` sources by posts, with the edges between them. */
export function channelNetwork(db: Database, range: Range, tracked: ReadonlySet<string>, now: number, top = 10): { range: Range; nodes: NetNode[]; edges: NetEdge[] } {
  const channels = new Map(
    (db.prepare('SELECT handle, name, subs FROM archive_channels').all() as Array<{ handle: string; name: string | null; subs: number | null }>).map((c) => [c.handle, c]),
  );
  const nodes = new Map<string, NetNode>();
  const node = (key: string, handle: string | null, title: string | null): void => {
    if (nodes.has(key)) return;
    const c = handle ? channels.get(handle) : undefined;
    nodes.set(key, { key, handle, title: (c && c.name) || title, subs: c && typeof c.subs === 'number' ? c.subs : null, tracked: !!handle && tracked.has(handle) });
  };
  const edges: NetEdge[] = [];
  for (const h of [...tracked].sort()) node(h, h, null);
  for (const h of [...tracked].sort()) {
    for (const s of channelSources(db, h, range, tracked, now).sources.slice(0, Math.max(0, top))) {
      node(s.key, s.handle, s.title);
      edges.push({ from: h, to: s.key, forwards: s.forwards, mentions: s.mentions, weight: s.forwards + s.mentions });
    }
  }
  return { range, nodes: [...nodes.values()], edges };
}
