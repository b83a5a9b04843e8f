// The network as GEXF 1.3 (for Gephi) and the archive as JSON Lines.
import type { Database } from 'better-sqlite3';
import type { NetEdge, NetNode } from './queries.cjs';
import { postOut, type PostSelectRow } from '../archive.cjs';

/** Text safe inside an XML attribute or element (characters XML 1.0 forbids are dropped). */
export function xmlText(v: unknown): string {
  return String(v)
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g, '')
    .replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

/** A directed, weighted GEXF 1.3 document of the network. */
export function gexf(nodes: readonly NetNode[], edges: readonly NetEdge[], now: Date): string {
  const out: string[] = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<gexf xmlns="http://gexf.net/1.3" version="1.3">',
    `  <meta lastmodifieddate="${now.toISOString().slice(0, 10)}"><creator>Korvane</creator><description>Channel network</description></meta>`,
    '  <graph defaultedgetype="directed" mode="static">',
    '    <attributes class="node">',
    '      <attribute id="handle" title="handle" type="string"/>',
    '      <attribute id="title" title="title" type="string"/>',
    '      <attribute id="subs" title="subs" type="long"/>',
    '      <attribute id="tracked" title="tracked" type="boolean"/>',
    '    </attributes>',
    '    <attributes class="edge">',
    '      <attribute id="forwards" title="forwards" type="integer"/>',
    '      <attribute id="mentions" title="mentions" type="integer"/>',
    '    </attributes>',
    '    <nodes>',
  ];
  for (const n of nodes) {
    const values = [
      n.handle !== null ? `<attvalue for="handle" value="${xmlText(n.handle)}"/>` : '',
      n.title !== null ? `<attvalue for="title" value="${xmlText(n.title)}"/>` : '',
      n.subs !== null ? `<attvalue for="subs" value="${n.subs}"/>` : '',
      `<attvalue for="tracked" value="${n.tracked}"/>`,
    ].join('');
    out.push(`      <node id="${xmlText(n.key)}" label="${xmlText(n.title || n.handle || n.key)}"><attvalues>${values}</attvalues></node>`);
  }
  out.push('    </nodes>', '    <edges>');
  edges.forEach((e, i) => {
    out.push(
      `      <edge id="${i}" source="${xmlText(e.from)}" target="${xmlText(e.to)}" weight="${e.weight}"><attvalues>` +
        `<attvalue for="forwards" value="${e.forwards}"/><attvalue for="mentions" value="${e.mentions}"/></attvalues></edge>`,
    );
  });
  out.push('    </edges>', '  </graph>', '</gexf>', '');
  return out.join('\n');
}

interface ArchiveLine extends PostSelectRow {
  handle: string;
  fwd_kind: string | null;
  fwd_channel_id: string | null;
  fwd_handle: string | null;
  fwd_title: string | null;
  fwd_message_id: number | null;
  fwd_date: string | null;
  mentions: string | null;
  link_domains: string | null;
}

const parsed = (text: string | null, fallback: unknown): unknown => {
  if (!text) return fallback;
  try {
    return JSON.parse(text);
  } catch {
    return fallback;
  }
};

/** An archived post with its figures and links, as the export writes it. */
const ARCHIVE_LINE = `SELECT p.handle, p.raw_id, p.published_at, p.text, f.views, f.forwards, f.reactions, f.reactions_breakdown, f.replies,
    p.has_media, p.media_kind, p.media_path, p.edited_at, p.grouped_id, p.first_seen_at, f.updated_at,
    l.fwd_kind, l.fwd_channel_id, l.fwd_handle, l.fwd_title, l.fwd_message_id, l.fwd_date, l.mentions, l.link_domains
  FROM archive_posts p LEFT JOIN archive_post_figures f ON f.post_id = p.id LEFT JOIN archive_post_links l ON l.post_id = p.id`;

/** Every archived post of `handle` (or of every channel, null) as JSON Lines, newest first. */
export function archiveJsonl(db: Database, handle: string | null): string {
  // One statement per case: "@h IS NULL OR p.handle = @h" kept one channel's
  // export from the channel's index, reading every post of every channel.
  const rows = (
    handle === null
      ? db.prepare(`${ARCHIVE_LINE} ORDER BY p.published_at DESC, p.handle, p.raw_id DESC`).iterate()
      : db.prepare(`${ARCHIVE_LINE} WHERE p.handle = ? ORDER BY p.published_at DESC, p.raw_id DESC`).iterate(handle)
  ) as IterableIterator<ArchiveLine>;
  let out = '';
  for (const r of rows) {
    const line = {
      handle: r.handle,
      ...postOut(r),
      forward_from: r.fwd_kind
        ? { kind: r.fwd_kind, channel_id: r.fwd_channel_id, handle: r.fwd_handle, title: r.fwd_title, message_id: r.fwd_message_id, date: r.fwd_date }
        : null,
      mentions: parsed(r.mentions, []),
      link_domains: parsed(r.link_domains, []),
    };
    out += `${JSON.stringify(line)}\n`;
  }
  return out;
}
