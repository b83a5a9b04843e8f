// Sources, citations and the channel network, read from the archive's link
// tables (see tables.cjs). A range is the dashboard's: posts published within
// its days before `now` (all of them for 'all').
import type { Database } from 'better-sqlite3';
import { rangeDays, isRange, type Range } from '../../shared/windows.js';
import { HIDDEN_KEY } from './tables.cjs';

// The answers' shapes are the contract's, which the page reads too.
import type { CitedByRow, NetEdge, NetNode, SourceRow, SourcesResult } from '../../shared/contract.js';
export type { CitedByRow, NetEdge, NetNode, SourceRow };
export type SourcesAnswer = SourcesResult;
export type RecentPost = CitedByRow['recent'][number];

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

// One row per (source, post) of the channel's posts in the range, so a post
// that both forwards from and mentions a source counts once in posts and
// views; figures are read for those posts only. Forwards from hidden senders
// are references under HIDDEN_KEY, read in the same pass (a separate count
// over the channel's posts and their link rows cost more than the sources;
// bench/sidecar/links.bench.cjs, links/bare ratio).
const SOURCES = `
  WITH per AS (
    SELECT r.key, r.post_id, max(r.kind = 'forward') AS fw, max(r.kind = 'mention') AS mn,
           max(r.handle) AS handle, max(r.channel_id) AS channel_id, max(r.title) AS title
    FROM archive_posts p JOIN archive_post_refs r ON r.post_id = p.id
    WHERE p.handle = @h AND (@since IS NULL OR p.published_at >= @since)
    GROUP BY r.key, r.post_id)
  SELECT per.key, max(per.handle) AS handle, max(per.channel_id) AS channel_id, coalesce(max(c.name), max(per.title)) AS title,
         sum(per.fw) AS forwards, sum(per.mn) AS mentions, count(*) AS posts, coalesce(sum(f.views), 0) AS views
  FROM per LEFT JOIN archive_post_figures f ON f.post_id = per.post_id LEFT JOIN archive_channels c ON c.handle = per.handle
  GROUP BY per.key ORDER BY posts DESC, per.key`;

const COUNT = 'SELECT count(*) FROM archive_posts WHERE handle = @h AND (@since IS NULL OR published_at >= @since)';

/** The sources of `handle`'s posts in the range. `tracked`: the user's channel list. */
export function channelSources(db: Database, handle: string, range: Range, tracked: ReadonlySet<string>, now: number): SourcesAnswer {
  const since = sinceOf(range, now);
  const posts = db.prepare(COUNT).pluck().get({ h: handle, since }) as number;
  const rows = db.prepare(SOURCES).all({ h: handle, since }) as Array<Omit<SourceRow, 'share' | 'tracked'>>;
  const hidden = { forwards: 0, posts: 0, views: 0 };
  const sources: SourceRow[] = [];
  for (const r of rows) {
    if (r.key === HIDDEN_KEY) Object.assign(hidden, { forwards: r.forwards, posts: r.posts, views: r.views });
    else sources.push({ ...r, share: posts ? r.posts / posts : 0, tracked: !!r.handle && tracked.has(r.handle) });
  }
  return { handle, range, posts, sources, hidden };
}

// Every reference to the handle in the range, one row per (post, kind): the
// counts and each channel's newest posts are gathered from these in one pass
// (a query per citing channel for its examples cost a hundred times the
// counts; bench/sidecar/links.bench.cjs, links/bare ratio).
const CITING = `
  SELECT r.citing AS handle, r.post_id, r.kind, r.published_at FROM archive_post_refs r
  WHERE r.key = @h AND r.citing <> @h AND (@since IS NULL OR r.published_at >= @since)`;

interface CitingRow {
  handle: string;
  post_id: number;
  kind: string;
  published_at: string | null;
}

/** Newer first: by publication time, then message id. */
const newer = (a: CitingRow, b: CitingRow): number =>
  (a.published_at ?? '') < (b.published_at ?? '') ? 1 : (a.published_at ?? '') > (b.published_at ?? '') ? -1 : b.post_id - a.post_id;

/** The tracked channels whose posts in the range forward from or mention `handle`. */
export function channelCitedBy(db: Database, handle: string, range: Range, tracked: ReadonlySet<string>, now: number): { handle: string; range: Range; cited_by: CitedByRow[] } {
  const since = sinceOf(range, now);
  const by = new Map<string, { forwards: Set<number>; mentions: Set<number>; posts: Map<number, CitingRow> }>();
  for (const r of db.prepare(CITING).all({ h: handle, since }) as CitingRow[]) {
    if (!tracked.has(r.handle)) continue;
    let c = by.get(r.handle);
    if (!c) by.set(r.handle, (c = { forwards: new Set(), mentions: new Set(), posts: new Map() }));
    (r.kind === 'forward' ? c.forwards : c.mentions).add(r.post_id);
    c.posts.set(r.post_id, r);
  }
  const rows = [...by].map(([h, c]) => ({ handle: h, forwards: c.forwards.size, mentions: c.mentions.size, posts: c.posts.size, recent: [...c.posts.values()].sort(newer).slice(0, RECENT) }));
  rows.sort((a, b) => b.posts - a.posts || (a.handle < b.handle ? -1 : a.handle > b.handle ? 1 : 0));
  const ids = rows.flatMap((r) => r.recent.map((p) => p.post_id));
  const posts = new Map(
    (db.prepare('SELECT id, raw_id, text FROM archive_posts WHERE id IN (SELECT value FROM json_each(?))').all(JSON.stringify(ids)) as Array<{ id: number; raw_id: number; text: string }>).map(
      (t) => [t.id, t],
    ),
  );
  const names = new Map((db.prepare('SELECT handle, name FROM archive_channels').all() as Array<{ handle: string; name: string | null }>).map((c) => [c.handle, c.name]));
  return {
    handle,
    range,
    cited_by: rows.map((r) => ({
      handle: r.handle,
      title: names.get(r.handle) ?? null,
      forwards: r.forwards,
      mentions: r.mentions,
      posts: r.posts,
      recent: r.recent.map((p) => {
        const post = posts.get(p.post_id);
        return { handle: p.handle, raw_id: post ? post.raw_id : 0, published_at: p.published_at, text: Array.from(post ? post.text : '').slice(0, EXCERPT).join('') };
      }),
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
