// Channel handles in the engine: the shared canonical form, and what may be
// sent to Telegram as a username.
import { canonicalHandle } from '../shared/handles.js';

const LINK = /^(?:https?:\/\/)?(?:www\.)?(?:t\.me|telegram\.me|telegram\.dog)\/(?:s\/)?([^/?#\s]+)/i;
const RESOLVE = /^tg:\/\/resolve\?(?:.*&)?domain=([^&#\s]+)/i;
const USERNAME = /^[a-z][a-z0-9_]{3,31}$/;

/**
 * The lower-case username in `input` ("@name", "name", a public link), or
 * null when it cannot be one. Unlike the canonical handle, nothing is left
 * out: "my-chan" is no username, and asking Telegram for "mychan" instead
 * would look up another channel.
 */
export function parseUsername(input: unknown): string | null {
  if (typeof input !== 'string') return null;
  let text = input.trim();
  const link = LINK.exec(text) || RESOLVE.exec(text);
  if (link) text = link[1];
  text = text.replace(/^@+/, '').toLowerCase();
  return USERNAME.test(text) ? text : null;
}

/**
 * The canonical handle of `input` by the rule the page holds its channels
 * by ("@My-Chan" is "@mychan"), or null when that is no possible channel
 * ("a!" is "@a", too short for a username).
 */
export function channelHandle(input: unknown): string | null {
  if (typeof input !== 'string') return null;
  const handle = canonicalHandle(input);
  return USERNAME.test(handle.slice(1)) ? handle : null;
}
