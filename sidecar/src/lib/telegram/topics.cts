// Topic profiles of a channel from its archived posts, for channels of the
// real Telegram (which has no topic service): the hashtags and the words its
// recent posts use most, each with its share of those posts.

const STOP = new Set(
  'about after again also been before being could every from have here into just like more most much only other over same some such than that their them then there these they this those through very what when where which while will with would your ещё если есть как когда тоже только чтобы этот этого это эти или для при про под над без все всё так там тут уже они она оно его ему нас вас'.split(' '),
);

/** One topic of a profile. */
export interface Topic {
  id: string;
  name: string;
  weight: number;
}

/** [{id, name, weight}] over `posts` (newest first), main topic first. */
export function topicProfile(posts: ReadonlyArray<{ text?: unknown }>): Topic[] {
  const counts = new Map<string, number>();
  for (const p of posts) {
    const words = new Set<string>();
    for (const m of String(p.text || '').toLowerCase().matchAll(/#?[\p{L}][\p{L}\p{N}_]{4,}/gu)) {
      const w = m[0];
      if (!STOP.has(w.replace(/^#/, '')) && !/^https?/.test(w)) words.add(w);
    }
    for (const w of words) counts.set(w, (counts.get(w) || 0) + 1);
  }
  const total = posts.length || 1;
  return [...counts]
    .sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1))
    .slice(0, 8)
    .map(([w, c]) => ({ id: w.replace(/^#/, ''), name: w, weight: Math.round((c / total) * 100) / 100 }))
    .filter((t) => t.weight >= 0.03);
}
