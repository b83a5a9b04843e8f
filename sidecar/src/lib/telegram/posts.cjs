'use strict';
// Telegram's messages in the engine's raw post form, the same fields the
// simulated backend sends (plus replies, media kind, edit date and album).

function idText(v) {
  if (v === null || v === undefined) return null;
  return typeof v === 'object' && typeof v.toString === 'function' ? v.toString() : String(v);
}

function iso(unixSeconds) {
  return Number.isFinite(unixSeconds) && unixSeconds > 0 ? new Date(unixSeconds * 1000).toISOString() : null;
}

/** What kind of media a message carries: {kind, hasMedia, file} (file: what a thumbnail comes from). */
function mediaOf(media) {
  if (!media || media._ === 'messageMediaEmpty') return { kind: null, hasMedia: false, file: null };
  switch (media._) {
    case 'messageMediaPhoto':
      return { kind: 'photo', hasMedia: true, file: media.photo && media.photo._ === 'photo' ? { type: 'photo', obj: media.photo } : null };
    case 'messageMediaDocument': {
      const doc = media.document && media.document._ === 'document' ? media.document : null;
      const attrs = doc ? doc.attributes || [] : [];
      let kind = 'document';
      if (attrs.some((a) => a._ === 'documentAttributeSticker')) kind = 'sticker';
      else if (attrs.some((a) => a._ === 'documentAttributeAnimated')) kind = 'animation';
      else if (attrs.some((a) => a._ === 'documentAttributeVideo')) kind = 'video';
      else if (attrs.some((a) => a._ === 'documentAttributeAudio')) kind = attrs.find((a) => a._ === 'documentAttributeAudio').voice ? 'voice' : 'audio';
      const file = doc && Array.isArray(doc.thumbs) && doc.thumbs.length ? { type: 'document', obj: doc } : null;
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

function reactionName(r) {
  if (!r) return '?';
  if (r._ === 'reactionEmoji') return r.emoticon;
  if (r._ === 'reactionCustomEmoji') return `custom:${idText(r.documentId)}`;
  if (r._ === 'reactionPaid') return '⭐';
  return String(r._);
}

/** A TL message as a raw post, or null for service and empty messages. */
function rawPost(msg) {
  if (!msg || msg._ !== 'message') return null;
  const media = mediaOf(msg.media);
  const results = msg.reactions && Array.isArray(msg.reactions.results) ? msg.reactions.results : [];
  const breakdown = results.map((r) => ({ emoji: reactionName(r.reaction), count: r.count | 0 })).filter((r) => r.count > 0).sort((a, b) => b.count - a.count);
  return {
    id: msg.id,
    published_at: iso(msg.date),
    text: typeof msg.message === 'string' ? msg.message : '',
    has_media: media.hasMedia,
    media_kind: media.kind,
    media_path: null,
    views: Number.isFinite(msg.views) ? msg.views : 0,
    forwards: Number.isFinite(msg.forwards) ? msg.forwards : 0,
    reactions: breakdown.reduce((s, r) => s + r.count, 0),
    reactions_breakdown: breakdown,
    replies: msg.replies && Number.isFinite(msg.replies.replies) ? msg.replies.replies : 0,
    edited_at: iso(msg.editDate),
    grouped_id: idText(msg.groupedId),
  };
}

module.exports = { rawPost, mediaOf };
