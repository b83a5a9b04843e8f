// The hidden Sync tab appears once its five-letter code is typed while the
// dialog is open. The code only hides an experimental tab; it guards nothing.

/** The code that reveals the Sync tab. */
export const SYNC_UNLOCK_CODE = 'qoxvu';

/** Store key that remembers the unlocked tab across openings. */
export const SYNC_UNLOCKED_KEY = 'syncUnlocked';

/**
 * The typed-key buffer after one key press: a key that produces one character
 * (no Ctrl, Alt or Meta held) adds it lower-cased, and only the last five
 * characters are kept. Other keys leave the buffer as it is.
 */
export function nextUnlockBuffer(
  buffer: string,
  event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey'>,
): string {
  if (event.ctrlKey || event.altKey || event.metaKey) return buffer;
  const chars = [...event.key];
  if (chars.length !== 1) return buffer;
  return [...(buffer + event.key.toLowerCase())].slice(-SYNC_UNLOCK_CODE.length).join('');
}
