// Background passes: after a scan, the posts below the newest ones are
// fetched in pages of 100 and sent as `background` notices. FLOOD_WAITs up to
// MAX_PASS_WAIT_S are slept through (the notice then carries `wait_seconds`)
// and the pass resumes where it stopped; a longer one ends it with
// `background_error`. Requests of a pass wait for their budget's tokens.
import type { TelegramClient } from '@mtcute/node';
import type { Channel } from './channels.cjs';
import type { Thumbnails } from './media.cjs';
import type { RawPost } from './posts.cjs';
import { history, pictures, PAGE } from './history.cjs';
import { work } from './budget.cjs';
import { failureText, floodSeconds } from './errors.cjs';
import clock = require('./clock.cjs');

/** Longest FLOOD_WAIT a background pass sleeps through; a longer one ends it. */
export const MAX_PASS_WAIT_S = 60;

type Notify = (notice: Record<string, unknown>) => void;
/** Runs requests with the account's client. */
export type Runner = <T>(method: string, work: (client: TelegramClient) => Promise<T>) => Promise<T>;

interface Pass {
  handle: string;
  cancelled: boolean;
  sent: number;
  cap: number;
  notify: Notify;
}

export class Passes {
  private readonly passes = new Set<Pass>();

  constructor(private readonly log: (text: string) => void) {}

  /** Cancels every running pass; each sends a cancelled `background_error` unless `silent`. */
  cancel(notify?: Notify, silent = false): number {
    let n = 0;
    for (const pass of this.passes) {
      pass.cancelled = true;
      n++;
      if (!silent) (notify || pass.notify)({ type: 'background_error', handle: pass.handle, error: 'cancelled', cancelled: true, total_so_far: pass.sent, cap: pass.cap });
    }
    this.passes.clear();
    return n;
  }

  /**
   * Fetches up to `cap` posts below message id `below`. `run` runs each page's
   * requests with the account's client (as a command's are: time limit, texts).
   */
  start(run: Runner, thumbs: Thumbnails, ch: Channel, below: number | null, cap: number, skipId: number | null, notify: Notify): { cap: number } {
    this.cancel(notify);
    const pass: Pass = { handle: `@${ch.name}`, cancelled: false, sent: 0, cap, notify };
    if (!below || cap <= 0) {
      setImmediate(() => notify({ type: 'background_complete', handle: pass.handle, total_so_far: 0, cap: 0 }));
      return { cap: 0 };
    }
    this.passes.add(pass);
    const ctx = { background: true, cancelled: () => pass.cancelled };
    const fetchAll = async () => {
      let offset = below;
      while (!pass.cancelled && pass.sent < pass.cap) {
        let posts: RawPost[];
        try {
          const page = await run('messages.getHistory', (c) => history(c, ch, { offsetId: offset, limit: Math.min(PAGE, pass.cap - pass.sent) }));
          if (pass.cancelled) return;
          const items = page.items.filter((it) => it.post.id !== skipId && it.post.id < offset);
          if (!page.got || page.lowest === null || page.lowest >= offset) break;
          offset = page.lowest;
          if (!items.length) continue;
          try {
            posts = await run('upload.getFile', (c) => pictures(c, thumbs, ch, items));
          } catch {
            posts = items.map((it) => it.post);
          }
        } catch (err) {
          if (pass.cancelled) return;
          const wait = floodSeconds(err);
          if (wait !== null && wait <= MAX_PASS_WAIT_S) {
            notify({ type: 'background', handle: pass.handle, total_so_far: pass.sent, cap: pass.cap, new_posts: [], wait_seconds: wait });
            await clock.sleep(wait * 1000);
            continue;
          }
          this.passes.delete(pass);
          const text = failureText(err, 'messages.getHistory');
          this.log(`background pass for ${pass.handle} stopped: ${text}`);
          const notice: Record<string, unknown> = { type: 'background_error', handle: pass.handle, error: text, total_so_far: pass.sent, cap: pass.cap };
          if (wait !== null) notice.wait_seconds = wait;
          notify(notice);
          return;
        }
        if (pass.cancelled) return;
        pass.sent += posts.length;
        notify({ type: 'background', handle: pass.handle, total_so_far: pass.sent, cap: Math.max(pass.cap, pass.sent), new_posts: posts });
      }
      if (pass.cancelled) return;
      this.passes.delete(pass);
      notify({ type: 'background_complete', handle: pass.handle, total_so_far: pass.sent, cap: Math.max(pass.cap, pass.sent) });
    };
    work.run(ctx, fetchAll).catch((err: Error) => {
      this.passes.delete(pass);
      this.log(`background pass for ${pass.handle} failed: ${err && err.message}`);
      if (!pass.cancelled) notify({ type: 'background_error', handle: pass.handle, error: String(err && err.message), total_so_far: pass.sent, cap: pass.cap });
    });
    return { cap };
  }
}
