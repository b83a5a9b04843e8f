// Reading a channel's posts: pages of history, posts by id, their thumbnails,
// and the commands built on them (preview, scan, refresh, one post).
import type { TelegramClient, tl } from '@mtcute/node';
import { mtcute } from './client.cjs';
import type { Channel, Channels, FullInfo } from './channels.cjs';
import type { Thumbnails } from './media.cjs';
import { postItems, type ChatLookup, type PostItem, type RawPost } from './posts.cjs';

/** The channels that came with a set of messages, by id (forward origins name theirs). */
function chatsOf(messages: ReadonlyArray<{ _peers?: { chats?: Map<number, tl.TypeChat> } } | null | undefined>): ChatLookup {
  const byId = new Map<string, { username: string | null; title: string | null }>();
  for (const m of messages) {
    const chats = m && m._peers && m._peers.chats;
    if (!chats) continue;
    for (const [id, chat] of chats) {
      if (chat._ === 'channel') byId.set(String(id), { username: chat.username ?? null, title: chat.title ?? null });
    }
  }
  return (id) => byId.get(id) ?? null;
}
import { textError } from './errors.cjs';

export const PAGE = 100;
export const FOREGROUND = 200;
export const DELTA_LIMIT = 200;

/** A page of history. */
export interface Page {
  items: PostItem[];
  total: number;
  lowest: number | null;
  got: number;
}

export function positiveInt(v: unknown): number | null {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isSafeInteger(n) && n > 0 ? n : null;
}

function compact(n: number): string {
  if (n >= 1e6) return `${(n / 1e6).toFixed(2)}M`;
  if (n >= 1e3) return `${(n / 1e3).toFixed(1)}k`;
  return String(Math.round(n));
}

/** Posts below message id `offsetId` (0: the newest), above `minId`. */
export async function history(client: TelegramClient, ch: Channel, { offsetId = 0, minId = 0, limit = PAGE }): Promise<Page> {
  const res = await client.getHistory(ch.peer, { offset: { id: offsetId, date: 0 }, minId, limit });
  const raws = res.map((m) => m.raw);
  const lowest = raws.reduce((lo, m) => (m.id && m.id < lo ? m.id : lo), Infinity);
  return { items: postItems(raws, chatsOf(res)), total: Number.isFinite(res.total) ? res.total : raws.length, lowest: Number.isFinite(lowest) ? lowest : null, got: raws.length };
}

export async function byIds(client: TelegramClient, ch: Channel, ids: number[]): Promise<PostItem[]> {
  if (!ids.length) return [];
  const res = await client.getMessages(ch.peer, ids);
  const found = res.filter((m): m is NonNullable<typeof m> => !!m);
  return postItems(found.map((m) => m.raw), chatsOf(found));
}

/** Fetches the thumbnails of these posts and sets their media paths. */
export function pictures(client: TelegramClient, thumbs: Thumbnails, ch: Channel, items: PostItem[]): Promise<RawPost[]> {
  return thumbs.fill(ch.name, items, async (file, size) => {
    const thumb = new (mtcute().Thumbnail)(file.obj, size);
    return client.downloadAsBuffer(thumb);
  });
}

/** The channel fields of scan and refresh results. */
export function channelFields(ch: Channel, full: FullInfo) {
  return {
    handle: `@${ch.name}`,
    channel_title: ch.title,
    subscribers_count: full.subs,
    // Per-post view curves can be read for every channel: Telegram's own
    // statistics where the account has the right (admin_stats), else the
    // archive's snapshots. The page asks for curves when this is true.
    can_view_stats: true,
    admin_stats: full.canViewStats,
    stats_dc: full.canViewStats ? full.statsDc : null,
  };
}

export async function preview(client: TelegramClient, channels: Channels, username: unknown) {
  return channels.with(client, username, async (ch) => {
    const full = await channels.full(client, ch);
    const { items, total } = await history(client, ch, { limit: 50 });
    const views = items.map((it) => it.post.views);
    const avg = views.length ? views.reduce((a, b) => a + b, 0) / views.length : 0;
    const subs = full.subs || 0;
    return {
      status: 'success',
      handle: `@${ch.name}`,
      name: ch.title,
      subs,
      description: full.about,
      posts: total,
      avgViews: compact(avg),
      er: `${subs ? ((avg / subs) * 100).toFixed(1) : '0.0'}%`,
      can_view_stats: true,
      admin_stats: full.canViewStats,
    };
  });
}

/** The newest posts (or those below `offset`), the pinned post first; `pinned` and `kept` for the background pass. */
export async function scanPage(client: TelegramClient, channels: Channels, thumbs: Thumbnails, ch: Channel, offset: number | null) {
  const full = await channels.full(client, ch);
  const items: PostItem[] = [];
  let pinned: PostItem | null = null;
  if (!offset && full.pinnedId) {
    pinned = (await byIds(client, ch, [full.pinnedId]))[0] ?? null;
    if (pinned) items.push(pinned);
  }
  let below = offset || 0;
  let total = 0;
  while (items.length < FOREGROUND) {
    const page = await history(client, ch, { offsetId: below, limit: Math.min(PAGE, FOREGROUND - items.length + (pinned ? 1 : 0)) });
    total = page.total;
    for (const it of page.items) if (!pinned || it.post.id !== pinned.post.id) items.push(it);
    if (!page.got || page.lowest === null || page.got < PAGE) break;
    below = page.lowest;
  }
  const kept = items.slice(0, FOREGROUND);
  const posts = await pictures(client, thumbs, ch, kept);
  return { full, kept, posts, total, pinned };
}

export async function refresh(client: TelegramClient, channels: Channels, thumbs: Thumbnails, { username, since_id, ids }: { username?: unknown; since_id?: unknown; ids?: unknown }) {
  return channels.with(client, username, async (ch) => {
    const full = await channels.full(client, ch);
    const wanted = [...new Set((Array.isArray(ids) ? ids : []).map(positiveInt).filter((n): n is number => !!n))].slice(0, PAGE);
    const refreshed = await byIds(client, ch, wanted);
    const delta: PostItem[] = [];
    const since = positiveInt(since_id);
    if (since) {
      let below = 0;
      while (delta.length < DELTA_LIMIT) {
        const page = await history(client, ch, { offsetId: below, minId: since, limit: Math.min(PAGE, DELTA_LIMIT - delta.length) });
        for (const it of page.items) if (it.post.id > since) delta.push(it);
        if (page.got < PAGE || page.lowest === null) break;
        below = page.lowest;
      }
    }
    const posts = await pictures(client, thumbs, ch, [...refreshed, ...delta]);
    return { status: 'success', ...channelFields(ch, full), refreshed_posts: posts.slice(0, refreshed.length), delta_posts: posts.slice(refreshed.length) };
  });
}

export async function getPost(client: TelegramClient, channels: Channels, thumbs: Thumbnails, { handle, raw_id }: { handle?: unknown; raw_id?: unknown }) {
  return channels.with(client, handle, async (ch) => {
    const id = positiveInt(raw_id);
    const [item] = id ? await byIds(client, ch, [id]) : [];
    if (!item) throw textError('MESSAGE_ID_INVALID: The message does not exist (caused by channels.getMessages)');
    const [post] = await pictures(client, thumbs, ch, [item]);
    return { status: 'success', handle: `@${ch.name}`, ...post };
  });
}
