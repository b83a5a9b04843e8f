// View curves of posts: Telegram's own message statistics where the account
// may read them (asked on the statistics data centre), else the archive's
// snapshots of the post once there are two.
import type { TelegramClient, tl } from '@mtcute/node';
import type { Channel, Channels } from './channels.cjs';
import { errorName } from './errors.cjs';
import { positiveInt } from './history.cjs';
import type { Runner } from './passes.cjs';

/** What the archive offers the backend (view curves from snapshots, topic profiles). */
export interface ArchiveView {
  postSnapshots(handle: string, id: number): Array<{ views?: number; at?: unknown }>;
  post(handle: string, id: number): { published_at?: string | null } | null;
  posts(handle: string, opts: { limit: number }): Array<{ text?: unknown }>;
}

/**
 * Views over time from Telegram's message statistics, asked on the
 * statistics data centre. Raw calls: the library has no method for message
 * statistics (only for boosts).
 */
export async function telegramCurve(client: TelegramClient, ch: Channel, id: number, statsDc: number | null): Promise<number[]> {
  const opts = statsDc ? { dcId: statsDc } : {};
  const res = await client.call({ _: 'stats.getMessageStats', channel: ch.input, msgId: id, dark: false }, opts);
  let graph: tl.TypeStatsGraph = res.viewsGraph;
  if (graph._ === 'statsGraphAsync') graph = await client.call({ _: 'stats.loadAsyncGraph', token: graph.token }, opts);
  if (graph._ !== 'statsGraph') return [];
  const data = JSON.parse(graph.json.data) as { columns?: unknown[] };
  const column = (data.columns || []).find((c): c is unknown[] => Array.isArray(c) && c[0] !== 'x');
  return column ? column.slice(1).filter((v): v is number => typeof v === 'number' && Number.isFinite(v)) : [];
}

/** The answer of get_message_stats. */
export async function messageStats(run: Runner, channels: Channels, archive: ArchiveView | null, { username, msg_id }: { username?: unknown; msg_id?: unknown }) {
  const id = positiveInt(msg_id);
  if (!id) return { available: false, points: [], reason: 'MESSAGE_ID_INVALID' };
  const curve = await run('stats.getMessageStats', (c) =>
    channels.with(c, username, async (ch) => {
      const full = await channels.full(c, ch, false);
      const handle = `@${ch.name}`;
      if (!full.canViewStats) return { handle, points: [] as number[], reason: 'CHAT_ADMIN_REQUIRED' };
      try {
        const points = await telegramCurve(c, ch, id, full.statsDc);
        return { handle, points, reason: 'STATS_EMPTY' };
      } catch (err) {
        const reason = errorName(err);
        if (/^FLOOD_WAIT_/.test(reason)) throw err;
        return { handle, points: [] as number[], reason };
      }
    }),
  );
  if (curve.points.length) return { available: true, msg_id: id, points: curve.points, source: 'telegram' };
  const snaps = archive ? archive.postSnapshots(curve.handle, id).filter((s) => Number.isFinite(s.views)) : [];
  if (archive && snaps.length >= 2) {
    const post = archive.post(curve.handle, id);
    return { available: true, msg_id: id, points: snaps.map((s) => s.views), at: snaps.map((s) => s.at), published_at: post ? post.published_at : null, source: 'snapshots' };
  }
  return { available: false, points: [], reason: curve.reason };
}
