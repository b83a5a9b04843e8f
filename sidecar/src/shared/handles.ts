// The one form in which channel handles are held, stored and compared, by the
// page and the engine alike.

/**
 * A public link of the messenger: the short-link domain, "/" or "/s/", then the
 * name. Besides "t.me", the older "telegram.me" domain is accepted on purpose:
 * people paste such links, and they name the same channel.
 */
const PUBLIC_LINK = /\b(?:t|telegram)\.me\/(?:s\/)?([A-Za-z0-9_]+)/i;

/**
 * The canonical name: the name of a public link, or the text without its
 * leading "@"s, lower-cased, with every character other than a-z, 0-9 and "_"
 * left out ("@My-Chan" is "mychan").
 */
export function canonicalName(text: string): string {
  let s = String(text ?? '').trim();
  const link = PUBLIC_LINK.exec(s);
  if (link) s = link[1];
  return s.replace(/^@+/, '').toLowerCase().replace(/[^a-z0-9_]/g, '');
}

/** The canonical handle: "@" plus the canonical name. */
export function canonicalHandle(text: string): string {
  return '@' + canonicalName(text);
}
