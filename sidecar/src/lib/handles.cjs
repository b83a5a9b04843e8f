'use strict';
// Turning what the user typed into a Telegram username.

const LINK = /^(?:https?:\/\/)?(?:www\.)?(?:t\.me|telegram\.me|telegram\.dog)\/(?:s\/)?([^/?#\s]+)/i;
const RESOLVE = /^tg:\/\/resolve\?(?:.*&)?domain=([^&#\s]+)/i;
const USERNAME = /^[a-z][a-z0-9_]{3,31}$/;

/**
 * The lower-case username in `input` ("@name", "name", a public link), or
 * null when it cannot be one.
 */
function parseUsername(input) {
  if (typeof input !== 'string') return null;
  let text = input.trim();
  const link = LINK.exec(text) || RESOLVE.exec(text);
  if (link) text = link[1];
  text = text.replace(/^@+/, '').toLowerCase();
  return USERNAME.test(text) ? text : null;
}

module.exports = { parseUsername };
