'use strict';
// The background pass that follows a scan: older posts fetched in batches and
// reported as `background` notices, ending in `background_complete`. A pass
// that is cancelled or replaced ends in `background_error`, so whoever shows
// its progress can let it go.

const CAP = 5000;
const BATCH = 100;

class BackgroundPasses {
  /**
   * @param {object} o
   * @param {number} o.batchMs pause before each batch
   * @param {() => number} o.now
   * @param {import('./media.cjs').MediaWriter} o.media
   * @param {(msg: string) => void} o.log
   */
  constructor({ batchMs, now, media, log }) {
    this.batchMs = batchMs;
    this.now = now;
    this.media = media;
    this.log = log;
    this.passes = new Set();
  }

  /**
   * Starts a pass over the posts of `channel` older than index `below`,
   * skipping `skipIndex` (the pinned post already sent). Replaces any running pass.
   */
  start(channel, below, skipIndex, notify) {
    this.cancelAll(notify);
    const indices = [];
    for (let i = below - 1; i >= 0 && indices.length < CAP; i--) if (i !== skipIndex) indices.push(i);
    const pass = { handle: `@${channel.handle}`, cancelled: false, timer: null, sent: 0, cap: indices.length, notify };
    this.passes.add(pass);
    const step = async () => {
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
        this.passes.delete(pass);
        this.log(`background pass for ${pass.handle} failed: ${err.message}`);
        notify({ type: 'background_error', handle: pass.handle, error: err.message });
      }
    };
    pass.timer = setTimeout(step, this.batchMs);
    return { cap: pass.cap };
  }

  /** Stops every running pass; each ends with a `background_error` notice unless `silent`. */
  cancelAll(notify, silent = false) {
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

module.exports = { BackgroundPasses, CAP, BATCH };
