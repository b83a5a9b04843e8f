// Forwards and mentions in the simulated world, so the demo has a network:
// channels repost from and cite each other and a few channels outside the
// catalogue, one of them a hidden sender. Drawn from a stream of their own
// per post, so the rest of a post (its text, figures, media) is unchanged by them.
import type { ForwardOrigin } from '../links/extract.cjs';

import { rng } from './random.cjs';

/** A channel a simulated post can name. */
export interface SimSource {
  handle: string;
  title: string;
  channel_id: string;
  idBase: number;
}

/** Public channels outside the catalogue that catalogue channels cite. */
export const OUTSIDE: readonly SimSource[] = [
  { handle: 'world_wire', title: 'World Wire', channel_id: '1900000001', idBase: 90100 },
  { handle: 'open_source_digest', title: 'Open Source Digest', channel_id: '1900000002', idBase: 4100 },
  { handle: 'rocket_watch', title: 'Rocket Watch', channel_id: '1900000003', idBase: 12800 },
];

/** Chances per post. */
const FORWARD = 0.07;
const MENTION = 0.06;

/** What links one simulated post: a forward origin and a line that mentions a channel. */
export interface SimLinks {
  forward_from: ForwardOrigin | null;
  /** Appended to the post's text, or ''. */
  line: string;
}

/**
 * The links of post `id` of `handle`; `peers` are the other catalogue
 * channels (a channel never cites itself), `publishedAt` the post's time.
 */
export function simLinks(seed: string, handle: string, id: number, peers: readonly SimSource[], publishedAt: number): SimLinks {
  const r = rng(seed, handle, 'links', id);
  const others = peers.filter((p) => p.handle !== handle);
  if (r.chance(FORWARD)) {
    const roll = r.next();
    if (roll < 0.1) return { forward_from: { kind: 'hidden', channel_id: null, handle: null, title: null, message_id: null, date: new Date(publishedAt - 3_600_000).toISOString() }, line: '' };
    const from = roll < 0.75 && others.length ? r.pick(others) : r.pick(OUTSIDE);
    return {
      forward_from: {
        kind: 'channel',
        channel_id: from.channel_id,
        handle: `@${from.handle}`,
        title: from.title,
        message_id: from.idBase + r.int(10, 900),
        date: new Date(publishedAt - r.int(5, 300) * 60_000).toISOString(),
      },
      line: '',
    };
  }
  if (r.chance(MENTION)) {
    const from = r.next() < 0.8 && others.length ? r.pick(others) : r.pick(OUTSIDE);
    return { forward_from: null, line: `via @${from.handle}` };
  }
  return { forward_from: null, line: '' };
}
