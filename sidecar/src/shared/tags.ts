// Channel tags as the channel list keeps them, whoever writes it (the page's
// tag editor, the engine's agent API).

/** A tag as kept: trimmed and lower-case ("" names no tag). */
export function normaliseTag(text: string): string {
  return text.trim().toLowerCase();
}

/** A channel's tags as kept: normalised, without empty ones or repeats, in their order. */
export function normaliseTags(tags: unknown): string[] {
  if (!Array.isArray(tags)) return [];
  const out: string[] = [];
  for (const t of tags) {
    const n = normaliseTag(String(t ?? ''));
    if (n && !out.includes(n)) out.push(n);
  }
  return out;
}
