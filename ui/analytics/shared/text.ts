// Cutting post texts for previews.

/** The first `n` characters of `text`, never splitting a character made of two UTF-16 units. */
export function firstChars(text: string | null | undefined, n: number): string {
  const s = text ?? '';
  // Fast exit for short texts; a text of n units or fewer has at most n characters.
  if (s.length <= n) return s;
  return Array.from(s).slice(0, n).join('');
}
