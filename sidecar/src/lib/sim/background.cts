// The background pass that follows a scan: older posts fetched in batches and
// reported as `background` notices, ending in `background_complete`. A pass
// that is cancelled or replaced ends in `background_error`, so whoever shows
// its progress can let it go.

import type { MediaWriter } from './media.cjs';
import type { SimChannel } from './world.cjs';

export const CAP = 5000;
export const BATCH = 100;

/** Sends a progress notice to the page. */
export type Notify = (notice: Record<string, unknown>) => void;

interface Pass {
  handle: string;
  cancelled: boolean;
  timer: NodeJS.Timeout | null;
  sent: number;
  cap: number;
  notify: Notify;
}

export interface BackgroundOptions {
  /** Pause before each batch, in ms. */
  batchMs: number;
  now: () => number;
  media: MediaWriter;
  log: (msg: string) => void;
}

export class BackgroundPasses {
  private readonly batchMs: number;
  private readonly now: () => number;
  private readonly media: MediaWriter;
  private readonly log: (msg: string) => void;
  private readonly passes = new Set<Pass>();

  constructor({ batchMs, now, media, log }: BackgroundOptions) {
    this.batchMs = batchMs;
    this.now = now;
    this.media = media;
    this.log = log;
  }

  /**
   * Starts a pass over the posts of `channel` older than index `below`,
   * skipping `skipIndex` (the pinned post already sent). Replaces any running pass.
   */
  start(channel: SimChannel, below: number, skipIndex: number, notify: Notify): { cap: number } {
    this.cancelAll(notify);
    const indices: number[] = [];
    for (let i = below - 1; i >= 0 && indices.length < CAP; i--) if (i !== skipIndex) indices.push(i);
    const pass: Pass = { handle: `@${channel.handle}`, cancelled: false, timer: null, sent: 0, cap: indices.length, notify };
    this.passes.add(pass);
    const step = async (): Promise<void> => {
      pass.timer = null;
      if (pass.cancelled) return;
      try {
        const now = this.now();
        const batch = indices.slice(pass.sent, pass.sent + BATCH).map((i) => channel.post(i, now));
        await this.media.ensurePosts(channel, batch);
        if (pass.cancelled) return;
        if (batch.length) {
          pass.sent += batch.length;
          notify({ type: 'background', handle: pass.handle, total_so_far: pass.sent, cap: pass.cap, new_posts: batch });
        }
        if (pass.sent >= pass.cap) {
          this.passes.delete(pass);
          notify({ type: 'background_complete', handle: pass.handle, total_so_far: pass.sent, cap: pass.cap });
          return;
        }
        pass.timer = setTimeout(step, this.batchMs);
      } catch (err) {
        const message = err instanceof Error ? err.message : String(err);
        this.passes.delete(pass);
        this.log(`background pass for ${pass.handle} failed: ${message}`);
        notify({ type: 'background_error', handle: pass.handle, error: message });
      }
    };
    pass.timer = setTimeout(step, this.batchMs);
    return { cap: pass.cap };
  }

  /** Stops every running pass; each ends with a `background_error` notice unless `silent`. */
  cancelAll(notify?: Notify | null, silent = false): number {
    let n = 0;
    for (const pass of this.passes) {
      pass.cancelled = true;
      if (pass.timer) clearTimeout(pass.timer);
      n++;
      if (!silent) (notify || pass.notify)({ type: 'background_error', handle: pass.handle, error: 'cancelled', cancelled: true, total_so_far: pass.sent, cap: pass.cap });
    }
    this.passes.clear();
    return n;
  }
}
