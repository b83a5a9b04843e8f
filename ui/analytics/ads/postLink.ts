// Public links of channel posts, as opened in the browser and written to exports.

/** Host of Telegram's public post links. */
export const PUBLIC_LINK_HOST = 't.me';

/**
 * The post's public link, e.g. https://t.me/news/42; empty when the channel
 * name is empty or the message id is not a finite number.
 */
export function getPostLink(handle: string | null | undefined, rawId: unknown): string {
  const name = (handle ?? '').replace(/^@/, '');
  if (!name || typeof rawId !== 'number' || !Number.isFinite(rawId)) return '';
  // Canonical names need no escaping; anything else must not reshape the URL.
  return `https://${PUBLIC_LINK_HOST}/${encodeURIComponent(name)}/${rawId}`;
}
