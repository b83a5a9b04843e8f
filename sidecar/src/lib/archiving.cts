// Puts every post a backend hands out into the archive before the page (or an
// engine service) sees it: scan and refresh results, the posts of `background`
// notices, single posts, and subscriber counts. Recording happens before the
// reply or notice leaves, so what the page was told about is on disk.
import { canonicalHandle, type Archive } from './archive.cjs';
import type { Args, CommandContext, CommandHandler } from './protocol.cjs';
import type { JsonValue } from '../shared/contract.js';

/** What a command's result says about a channel, for the archive. */
interface Sighting {
  handle: unknown;
  channel: { name?: unknown; subs?: unknown } | null;
  posts: unknown[];
}

const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

function fromResult(command: string, args: Args, answer: unknown): Sighting | null {
  if (!answer || typeof answer !== 'object') return null;
  const result = answer as { [key: string]: unknown };
  const handle = result.handle || args.username || args.handle;
  switch (command) {
    case 'scan_channel':
      return { handle, channel: { name: result.channel_title, subs: result.subscribers_count }, posts: listOf(result.posts) };
    case 'refresh_channel':
      return {
        handle,
        channel: { name: result.channel_title, subs: result.subscribers_count },
        posts: [...listOf(result.refreshed_posts), ...listOf(result.delta_posts)],
      };
    case 'preview_channel':
      return result.status === 'success' ? { handle, channel: { name: result.name, subs: result.subs }, posts: [] } : null;
    case 'get_post':
      return { handle, channel: null, posts: [result] };
    default:
      return null;
  }
}

/** A backend wrapped for the archive; `inner` is the backend itself. */
export interface ArchivingHandler extends CommandHandler {
  inner?: CommandHandler;
}

/**
 * Wraps a backend so that everything it returns is archived. `archive` may be
 * null (database unavailable): the backend then answers as it would alone.
 */
export function withArchive(backend: CommandHandler, archive: Archive | null, log: (msg: string) => void = () => {}): ArchivingHandler {
  if (!archive) return backend;
  const keep = (handle: unknown, what: Pick<Sighting, 'channel' | 'posts'>) => {
    try {
      archive.record(handle, what);
    } catch (err) {
      // The page must still get its answer when the archive cannot take it.
      log(`archive: could not record posts of ${String(handle)}: ${err instanceof Error ? err.message : String(err)}`);
    }
  };
  const watch =
    (notify: CommandContext['notify']) =>
    (progress: JsonValue): void => {
      const p = progress && typeof progress === 'object' && !Array.isArray(progress) ? progress : null;
      if (p && p.type === 'background' && Array.isArray(p.new_posts) && canonicalHandle(p.handle)) {
        keep(p.handle, { channel: null, posts: p.new_posts });
      }
      notify(progress);
    };
  return {
    get commands() {
      return backend.commands;
    },
    has: (command) => backend.has(command),
    async execute(command, args, ctx = { notify() {} }) {
      const inner: CommandContext = { ...ctx, notify: watch(typeof ctx.notify === 'function' ? ctx.notify : () => {}) };
      const result = await backend.execute(command, args, inner);
      const what = fromResult(command, args || {}, result);
      if (what && canonicalHandle(what.handle)) keep(what.handle, what);
      return result;
    },
    shutdown() {
      if (backend.shutdown) backend.shutdown();
    },
    inner: backend,
  };
}
