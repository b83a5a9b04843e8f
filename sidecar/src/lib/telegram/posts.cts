// Telegram's messages in the engine's raw post form, the same fields the
// simulated backend sends (plus replies, media kind, edit date and album).
import type { tl } from '@mtcute/node';
import { textLinks, type ForwardOrigin } from '../links/extract.cjs';

/** A post as the engine hands it to the page and the archive. */
export interface RawPost {
  id: number;
  published_at: string | null;
  text: string;
  has_media: boolean;
  media_kind: string | null;
  media_path: string | null;
  views: number;
  forwards: number;
  reactions: number;
  reactions_breakdown: Array<{ emoji: string; count: number }>;
  replies: number;
  edited_at: string | null;
  grouped_id: string | null;
  forward_from: ForwardOrigin | null;
  mentions: string[];
  link_domains: string[];
}

/** A channel's public name and title by its id, from the chats that came with the messages. */
export type ChatLookup = (channelId: string) => { username: string | null; title: string | null } | null;

/** Where a message was forwarded from; a user or a hidden sender is recorded as hidden. */
export function forwardOf(fwd: tl.TypeMessageFwdHeader | undefined, chats: ChatLookup | null): ForwardOrigin | null {
  if (!fwd) return null;
  const date = iso(fwd.date);
  const from = fwd.fromId;
  if (from && from._ === 'peerChannel') {
    const id = idText(from.channelId) as string;
    const chat = chats ? chats(id) : null;
    return {
      kind: 'channel',
      channel_id: id,
      handle: chat && chat.username ? `@${chat.username.toLowerCase()}` : null,
      title: chat ? chat.title : null,
      message_id: Number.isFinite(fwd.channelPost) && (fwd.channelPost as number) > 0 ? (fwd.channelPost as number) : null,
      date,
    };
  }
  return { kind: 'hidden', channel_id: null, handle: null, title: null, message_id: null, date };
}

/** The URLs behind a message's text links (the words that link somewhere else). */
function hiddenUrls(entities: tl.TypeMessageEntity[] | undefined): string[] {
  const out: string[] = [];
  for (const e of entities || []) if (e._ === 'messageEntityTextUrl' && typeof e.url === 'string') out.push(e.url);
  return out;
}

/** What a thumbnail is fetched from: a photo or a document with thumbnails. */
export type ThumbSource = { type: 'photo'; obj: tl.RawPhoto } | { type: 'document'; obj: tl.RawDocument };

/** A post with the file its thumbnail comes from. */
export interface PostItem {
  post: RawPost;
  file: ThumbSource | null;
}

function idText(v: unknown): string | null {
  if (v === null || v === undefined) return null;
  return String(v);
}

function iso(unixSeconds: number | undefined): string | null {
  return Number.isFinite(unixSeconds) && (unixSeconds as number) > 0 ? new Date((unixSeconds as number) * 1000).toISOString() : null;
}

/** What kind of media a message carries: {kind, hasMedia, file}. */
export function mediaOf(media: tl.TypeMessageMedia | undefined): { kind: string | null; hasMedia: boolean; file: ThumbSource | null } {
  if (!media || media._ === 'messageMediaEmpty') return { kind: null, hasMedia: false, file: null };
  switch (media._) {
    case 'messageMediaPhoto':
      return { kind: 'photo', hasMedia: true, file: media.photo && media.photo._ === 'photo' ? { type: 'photo', obj: media.photo } : null };
    case 'messageMediaDocument': {
      const doc = media.document && media.document._ === 'document' ? media.document : null;
      const attrs = doc ? doc.attributes || [] : [];
      let kind = 'document';
      const audio = attrs.find((a): a is tl.RawDocumentAttributeAudio => a._ === 'documentAttributeAudio');
      if (attrs.some((a) => a._ === 'documentAttributeSticker')) kind = 'sticker';
      else if (attrs.some((a) => a._ === 'documentAttributeAnimated')) kind = 'animation';
      else if (attrs.some((a) => a._ === 'documentAttributeVideo')) kind = 'video';
      else if (audio) kind = audio.voice ? 'voice' : 'audio';
      const file: ThumbSource | null = doc && Array.isArray(doc.thumbs) && doc.thumbs.length ? { type: 'document', obj: doc } : null;
      return { kind, hasMedia: true, file };
    }
    case 'messageMediaWebPage':
      return { kind: 'link', hasMedia: false, file: null };
    case 'messageMediaPoll':
      return { kind: 'poll', hasMedia: true, file: null };
    case 'messageMediaGeo':
    case 'messageMediaGeoLive':
    case 'messageMediaVenue':
      return { kind: 'location', hasMedia: true, file: null };
    default:
      return { kind: String(media._).replace(/^messageMedia/, '').toLowerCase() || 'media', hasMedia: true, file: null };
  }
}

function reactionName(r: tl.TypeReaction | undefined): string {
  if (!r) return '?';
  if (r._ === 'reactionEmoji') return r.emoticon;
  if (r._ === 'reactionCustomEmoji') return `custom:${idText(r.documentId)}`;
  if (r._ === 'reactionPaid') return '⭐';
  return String(r._);
}

/** A TL message as a raw post, or null for service and empty messages. */
export function rawPost(msg: tl.TypeMessage | undefined, chats: ChatLookup | null = null): RawPost | null {
  if (!msg || msg._ !== 'message') return null;
  const media = mediaOf(msg.media);
  const results = msg.reactions && Array.isArray(msg.reactions.results) ? msg.reactions.results : [];
  const breakdown = results
    .map((r) => ({ emoji: reactionName(r.reaction), count: r.count | 0 }))
    .filter((r) => r.count > 0)
    .sort((a, b) => b.count - a.count);
  const text = typeof msg.message === 'string' ? msg.message : '';
  const links = textLinks(text, hiddenUrls(msg.entities));
  if (media.kind === 'link' && msg.media && msg.media._ === 'messageMediaWebPage' && msg.media.webpage && 'url' in msg.media.webpage) {
    const extra = textLinks('', [String(msg.media.webpage.url)]);
    for (const d of extra.link_domains) if (!links.link_domains.includes(d)) links.link_domains.push(d);
    for (const m of extra.mentions) if (!links.mentions.includes(m)) links.mentions.push(m);
  }
  return {
    id: msg.id,
    published_at: iso(msg.date),
    text,
    has_media: media.hasMedia,
    media_kind: media.kind,
    media_path: null,
    views: Number.isFinite(msg.views) ? (msg.views as number) : 0,
    forwards: Number.isFinite(msg.forwards) ? (msg.forwards as number) : 0,
    reactions: breakdown.reduce((s, r) => s + r.count, 0),
    reactions_breakdown: breakdown,
    replies: msg.replies && Number.isFinite(msg.replies.replies) ? msg.replies.replies : 0,
    edited_at: iso(msg.editDate),
    grouped_id: idText(msg.groupedId),
    forward_from: forwardOf(msg.fwdFrom, chats),
    mentions: links.mentions,
    link_domains: links.link_domains,
  };
}

/** Posts with their thumbnail sources, service messages left out. */
export function postItems(messages: ReadonlyArray<tl.TypeMessage>, chats: ChatLookup | null = null): PostItem[] {
  const items: PostItem[] = [];
  for (const m of messages) {
    const post = rawPost(m, chats);
    if (post) items.push({ post, file: m._ === 'message' ? mediaOf(m.media).file : null });
  }
  return items;
}
