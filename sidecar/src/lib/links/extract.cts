// What links a post to other channels and sites: where it was forwarded
// from, the channels it mentions and the domains it links to. Both backends
// put these on their raw posts (`forward_from`, `mentions`, `link_domains`);
// the archive keeps them so sources and citations are queries.
import { channelHandle } from '../handles.cjs';

/** A post's forward origin. `hidden`: Telegram names no channel (a user, or a hidden sender). */
export interface ForwardOrigin {
  kind: 'channel' | 'hidden';
  channel_id: string | null;
  handle: string | null;
  title: string | null;
  message_id: number | null;
  date: string | null;
}

/** The link fields of a raw post as the archive keeps them. */
export interface PostLinks {
  forward_from: ForwardOrigin | null;
  mentions: string[];
  link_domains: string[];
}

// "@name" as a mention: 5..32 of letters, digits and underscores, starting
// with a letter, not inside an e-mail address or a longer word.
const MENTION = /(^|[^\w@.])@([a-zA-Z][a-zA-Z0-9_]{3,31})(?![\w@])/g;
// A t.me (or telegram.me) link names a channel by its first path part.
const TME = /(?:^|[^\w.])(?:https?:\/\/)?(?:t|telegram)\.me\/(?:s\/)?([a-zA-Z][a-zA-Z0-9_]{3,31})(?![\w])/gi;
const URL_RE = /\bhttps?:\/\/[^\s<>"'()]+/gi;
const BARE_DOMAIN = /(?:^|[\s(])((?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,24})\/[^\s<>"']*/gi;
/** t.me paths that are not channels. */
const NOT_CHANNELS = new Set(['joinchat', 'addstickers', 'addemoji', 'share', 'proxy', 'socks', 'iv', 'login', 'c', 'addlist', 'boost']);

/** The lower-case host of a URL text, without "www.", or null. */
export function domainOf(url: string): string | null {
  try {
    const host = new URL(/^[a-z][a-z0-9+.-]*:\/\//i.test(url) ? url : `https://${url}`).hostname.toLowerCase();
    if (!host || !host.includes('.')) return null;
    return host.replace(/^www\./, '');
  } catch {
    return null;
  }
}

const isTelegramHost = (d: string): boolean => d === 't.me' || d === 'telegram.me' || d === 'telegram.dog';

/**
 * Mentions and link domains from a post's text and, when the backend gives
 * them, the URLs its entities hide behind words (text links). Handles are
 * canonical and unique, in order of appearance; `self` is left out.
 */
export function textLinks(text: string, hiddenUrls: readonly string[] = [], self: string | null = null): { mentions: string[]; link_domains: string[] } {
  const mentions = new Set<string>();
  const domains = new Set<string>();
  const addMention = (name: string): void => {
    if (NOT_CHANNELS.has(name.toLowerCase())) return;
    const h = channelHandle(name);
    if (h && h !== self) mentions.add(h);
  };
  for (const m of text.matchAll(MENTION)) addMention(m[2]);
  const urls: string[] = [...hiddenUrls];
  for (const m of text.matchAll(URL_RE)) urls.push(m[0]);
  for (const m of text.matchAll(BARE_DOMAIN)) urls.push(m[1]);
  for (const m of text.matchAll(TME)) addMention(m[1]);
  for (const u of urls) {
    const d = domainOf(u);
    if (!d) continue;
    if (isTelegramHost(d)) {
      const name = /^(?:https?:\/\/)?[^/]+\/(?:s\/)?([a-zA-Z][a-zA-Z0-9_]{3,31})(?:[/?#]|$)/.exec(u);
      if (name) addMention(name[1]);
      continue;
    }
    domains.add(d);
  }
  return { mentions: [...mentions], link_domains: [...domains] };
}

function text(v: unknown): string | null {
  return typeof v === 'string' && v ? v : v === null || v === undefined ? null : String(v) || null;
}

/** A backend's forward_from field in the archive's form, or null for none or nonsense. */
export function forwardOrigin(v: unknown): ForwardOrigin | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  const handle = channelHandle(o.handle);
  const channelId = text(o.channel_id);
  const kind = o.kind === 'channel' && (handle || channelId) ? 'channel' : 'hidden';
  const id = Number(o.message_id);
  const date = typeof o.date === 'string' && Number.isFinite(Date.parse(o.date)) ? new Date(Date.parse(o.date)).toISOString() : null;
  if (kind === 'hidden') return { kind, channel_id: null, handle: null, title: null, message_id: null, date };
  return { kind, channel_id: channelId, handle, title: text(o.title), message_id: Number.isSafeInteger(id) && id > 0 ? id : null, date };
}

/**
 * The link fields of a raw post, or null when the backend said nothing of
 * them (a post read by an engine from before they existed): the archive then
 * keeps what the text shows and waits for a read that says.
 */
export function postLinks(raw: Record<string, unknown>, self: string | null): PostLinks | null {
  if (!('forward_from' in raw) && !('mentions' in raw) && !('link_domains' in raw)) return null;
  const mentions = new Set<string>();
  for (const m of Array.isArray(raw.mentions) ? raw.mentions : []) {
    const h = channelHandle(m);
    if (h && h !== self) mentions.add(h);
  }
  const domains = new Set<string>();
  for (const d of Array.isArray(raw.link_domains) ? raw.link_domains : []) {
    const dom = typeof d === 'string' ? domainOf(d) : null;
    if (dom && !isTelegramHost(dom)) domains.add(dom);
  }
  return { forward_from: forwardOrigin(raw.forward_from), mentions: [...mentions], link_domains: [...domains] };
}
