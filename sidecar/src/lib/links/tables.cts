// The archive's link tables: one row per post with its forward origin,
// mentions and link domains, and one row per (source, post) reference, keyed
// by the source first so both "whom does this channel cite" (through the
// post) and "who cites this source" (by key) are index reads. A reference
// carries the citing channel and the post's time, so who cites a source is
// read from its references alone (joining each to its post cost as much again
// as the rest; bench/sidecar/links.bench.cjs, links/bare ratio).
import type { Database, Statement } from 'better-sqlite3';
import { textLinks, type PostLinks } from './extract.cjs';

/**
 * `complete` = 0: only what the text shows is known (a post archived before
 * forward origins were kept, or read by an engine that did not send them);
 * the next read of the post that carries the link fields completes it.
 */
export const LINK_TABLES = `
  CREATE TABLE IF NOT EXISTS archive_post_links (
    post_id INTEGER PRIMARY KEY,
    fwd_kind TEXT, fwd_channel_id TEXT, fwd_handle TEXT, fwd_title TEXT, fwd_message_id INTEGER, fwd_date TEXT,
    mentions TEXT NOT NULL DEFAULT '[]', link_domains TEXT NOT NULL DEFAULT '[]',
    complete INTEGER NOT NULL DEFAULT 0);
  CREATE TABLE IF NOT EXISTS archive_post_refs (
    key TEXT NOT NULL, post_id INTEGER NOT NULL, kind TEXT NOT NULL, handle TEXT, channel_id TEXT, title TEXT,
    citing TEXT NOT NULL, published_at TEXT,
    PRIMARY KEY (key, post_id, kind)) WITHOUT ROWID;
  CREATE INDEX IF NOT EXISTS archive_post_refs_post ON archive_post_refs (post_id, key);`;

/** The reference key of forwards from hidden senders and users (no handle or id can be empty). */
export const HIDDEN_KEY = '';

/** A source's key: its handle, else `id:<channel id>`. */
export function sourceKey(handle: string | null, channelId: string | null): string | null {
  return handle || (channelId ? `id:${channelId}` : null);
}

/** Writes a post's link rows, replacing what it had. */
export class LinkWriter {
  private readonly upsert: Statement;
  private readonly clearRefs: Statement;
  private readonly addRef: Statement;

  constructor(db: Database) {
    this.upsert = db.prepare(`
      INSERT INTO archive_post_links (post_id, fwd_kind, fwd_channel_id, fwd_handle, fwd_title, fwd_message_id, fwd_date, mentions, link_domains, complete)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
      ON CONFLICT(post_id) DO UPDATE SET fwd_kind = excluded.fwd_kind, fwd_channel_id = excluded.fwd_channel_id, fwd_handle = excluded.fwd_handle,
        fwd_title = excluded.fwd_title, fwd_message_id = excluded.fwd_message_id, fwd_date = excluded.fwd_date,
        mentions = excluded.mentions, link_domains = excluded.link_domains, complete = excluded.complete`);
    this.clearRefs = db.prepare('DELETE FROM archive_post_refs WHERE post_id = ?');
    this.addRef = db.prepare('INSERT OR IGNORE INTO archive_post_refs (key, post_id, kind, handle, channel_id, title, citing, published_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
  }

  /** `self`: the post's own channel, which is never its own source. */
  write(postId: number | bigint, links: PostLinks, complete: boolean, self: string, publishedAt: string | null): void {
    const f = links.forward_from;
    this.upsert.run(
      postId,
      f ? f.kind : null,
      f ? f.channel_id : null,
      f ? f.handle : null,
      f ? f.title : null,
      f ? f.message_id : null,
      f ? f.date : null,
      JSON.stringify(links.mentions),
      JSON.stringify(links.link_domains),
      complete ? 1 : 0,
    );
    this.clearRefs.run(postId);
    if (f && f.kind === 'hidden') this.addRef.run(HIDDEN_KEY, postId, 'forward', null, null, null, self, publishedAt);
    if (f && f.kind === 'channel') {
      const key = sourceKey(f.handle, f.channel_id);
      if (key && key !== self) this.addRef.run(key, postId, 'forward', f.handle, f.channel_id, f.title, self, publishedAt);
    }
    for (const m of links.mentions) if (m !== self) this.addRef.run(m, postId, 'mention', m, null, null, self, publishedAt);
  }
}

/** Link fields from the text alone (the forward origin unknown). */
export function linksFromText(text: string, self: string): PostLinks {
  return { forward_from: null, ...textLinks(text, [], self) };
}

/** Fills the link tables of posts archived before they existed, from their text (incomplete). */
export function backfillFromText(db: Database): void {
  db.exec(LINK_TABLES);
  const writer = new LinkWriter(db);
  const page = db.prepare<[number], { id: number; handle: string; text: string; published_at: string | null }>(
    'SELECT p.id, p.handle, p.text, p.published_at FROM archive_posts p WHERE p.id > ? AND NOT EXISTS (SELECT 1 FROM archive_post_links l WHERE l.post_id = p.id) ORDER BY p.id LIMIT 1000',
  );
  let after = 0;
  for (;;) {
    const rows = page.all(after);
    if (!rows.length) break;
    for (const r of rows) writer.write(r.id, linksFromText(r.text || '', r.handle), false, r.handle, r.published_at);
    after = rows[rows.length - 1].id;
  }
}
