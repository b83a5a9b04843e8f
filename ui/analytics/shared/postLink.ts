// A post's public address on Telegram.

/** "https://t.me/<name>/<id>", or empty text without a channel name or a usable id. */
export function publicPostLink(handle: string | null | undefined, rawId: number): string {
  const name = (handle ?? '').replace(/^@/, '');
  if (!name || !Number.isFinite(rawId)) return '';
  return `https://t.me/${encodeURIComponent(name)}/${rawId}`;
}
