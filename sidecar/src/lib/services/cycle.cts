// Refreshing every channel of the list: "refresh all" and the background
// cycle. Channels go oldest refresh first (by the archive's last sighting,
// never seen first), each once per cycle, a few at a time, and each starts
// only when the request budget holds what its refresh will send, so the
// refreshes themselves never wait for a token, never run into Telegram's
// FLOOD_WAIT, and the cycle takes about the least time the budget allows.
// Progress goes to the page as notices: `refresh_cycle` after each channel
// (with the posts it brought, for the page's caches) and
// `refresh_cycle_complete` at the end.

import { channelHandle } from '../handles.cjs';
import { NoCredentialsError, refreshWithPosts, type RefreshDeps } from './refresh.cjs';
import type { Command, ServiceDeps, ServicePart } from './types.cjs';

/** Refreshes of a cycle running at once. */
export const CYCLE_CONCURRENCY = 4;
/** The background cycle's pause between the end of one cycle and the start of the next. */
export const CYCLE_EVERY_MS = 30 * 60_000;
/** The longest single pause while the budget fills (the cycle checks again after it). */
const POLL_MAX_MS = 1000;

/** Where a cycle stands. */
export interface CycleState {
  running: boolean;
  done: number;
  total: number;
  failed: number;
}

export interface CycleDeps extends RefreshDeps {
  /** Pauses; a test may make time pass faster. */
  sleep?: (ms: number) => Promise<void>;
}

/**
 * The order of a cycle: channels never archived first, then the least
 * recently refreshed; the list's own order between equals.
 */
export function cycleOrder(handles: readonly string[], lastSeen: ReadonlyMap<string, string | null | undefined>): string[] {
  const at = (h: string) => {
    const seen = lastSeen.get(h);
    const t = seen ? Date.parse(seen) : NaN;
    return Number.isFinite(t) ? t : -Infinity;
  };
  return handles
    .map((h, i) => ({ h, i, t: at(h) }))
    .sort((a, b) => a.t - b.t || a.i - b.i)
    .map((x) => x.h);
}

/** Runs refresh cycles, one at a time. */
export class RefreshCycle {
  private current: { state: CycleState; done: Promise<CycleState> } | null = null;
  private readonly sleep: (ms: number) => Promise<void>;
  private stopped = false;

  constructor(private readonly deps: CycleDeps) {
    this.sleep = deps.sleep ?? ((ms) => new Promise((r) => setTimeout(r, ms)));
  }

  /** The running cycle's state, or the idle one. */
  state(): CycleState {
    return this.current ? { ...this.current.state } : { running: false, done: 0, total: 0, failed: 0 };
  }

  /**
   * Starts a cycle over `handles` (canonical, deduplicated), or joins the one
   * running; resolves with its state once it has started. `finished` settles
   * when the cycle ends.
   */
  start(input: readonly unknown[]): { state: CycleState; finished: Promise<CycleState> } {
    if (this.current) return { state: this.state(), finished: this.current.done };
    if (!this.deps.credentials || !this.deps.credentials()) throw new NoCredentialsError();
    const handles = [...new Set(input.map((h) => channelHandle(h)).filter((h): h is string => !!h))];
    const seen = new Map<string, string | null>();
    for (const c of this.deps.archive ? this.deps.archive.channels() : []) seen.set(c.handle, c.lastSeenAt ?? null);
    const order = cycleOrder(handles, seen);
    const state: CycleState = { running: true, done: 0, total: order.length, failed: 0 };
    const done = this.run(order, state).finally(() => {
      this.current = null;
    });
    this.current = { state, done };
    return { state: { ...state }, finished: done };
  }

  /** Stops starting refreshes (the engine is ending); those running finish. */
  stop(): void {
    this.stopped = true;
  }

  private async run(order: string[], state: CycleState): Promise<CycleState> {
    const notify = this.deps.notify ?? (() => {});
    const running = new Set<Promise<void>>();
    for (const handle of order) {
      if (this.stopped) break;
      // A free slot, then the budget for this refresh. One started a moment
      // ago may not have taken its tokens yet; then one of the two waits in
      // the budget's queue for at most a few tokens, well within what a
      // command may wait, and Telegram still never sees more than the budget.
      while (running.size >= CYCLE_CONCURRENCY) await Promise.race(running);
      await this.budgetFor(handle);
      const one = this.refreshOne(handle, state, notify).finally(() => running.delete(one));
      running.add(one);
    }
    await Promise.all(running);
    state.running = false;
    notify({ type: 'refresh_cycle_complete', total: state.total, done: state.done, failed: state.failed });
    return { ...state };
  }

  /** Waits until the budget holds the tokens a refresh of `handle` takes. */
  private async budgetFor(handle: string): Promise<void> {
    const readyIn = this.deps.backend.readyIn;
    if (!readyIn) return;
    const args = { username: handle.slice(1) };
    for (;;) {
      let wait = 0;
      try {
        wait = await readyIn.call(this.deps.backend, 'refresh_channel', args);
      } catch {
        return;
      }
      if (wait <= 0 || this.stopped) return;
      await this.sleep(Math.min(wait, POLL_MAX_MS));
    }
  }

  private async refreshOne(handle: string, state: CycleState, notify: (p: unknown) => void): Promise<void> {
    try {
      const { summary, posts } = await refreshWithPosts(this.deps, handle);
      state.done++;
      notify({
        type: 'refresh_cycle',
        handle,
        done: state.done,
        total: state.total,
        new_posts: posts,
        subscribers_count: summary.subscribers_count,
        channel_title: summary.channel_title,
      });
    } catch (err) {
      state.done++;
      state.failed++;
      const error = err instanceof Error ? err.message : String(err);
      if (this.deps.log) this.deps.log(`refresh cycle: ${handle} failed: ${error}`);
      notify({ type: 'refresh_cycle', handle, done: state.done, total: state.total, error });
    }
  }
}

/** The refresh-all command and the background cycle over the stored channel list. */
export function createCycleService(deps: ServiceDeps & { sleep?: (ms: number) => Promise<void> }): ServicePart & { cycle: RefreshCycle } {
  const cycle = new RefreshCycle(deps);
  let timer: NodeJS.Timeout | null = null;
  const everyMs = Number(deps.env?.KORVANE_REFRESH_CYCLE_MS) > 0 ? Number(deps.env?.KORVANE_REFRESH_CYCLE_MS) : CYCLE_EVERY_MS;
  /** The stored channel list's handles. */
  const listed = async (): Promise<unknown[]> => {
    const stored = deps.store ? await deps.store.get('channels') : null;
    return Array.isArray(stored) ? stored.map((c) => (c && typeof c === 'object' ? (c as { handle?: unknown }).handle : null)) : [];
  };
  // After each cycle the next one is due a while later, over the list as it is then.
  const schedule = (finished: Promise<unknown>) => {
    void finished.then(() => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        listed()
          .then((handles) => schedule(cycle.start(handles).finished))
          .catch((err: Error) => deps.log?.(`refresh cycle not started: ${err.message}`));
      }, everyMs);
      timer.unref();
    });
  };
  const refreshAll: Command = async (args) => {
    const handles = Array.isArray(args.handles) ? args.handles : await listed();
    const { state, finished } = cycle.start(handles);
    schedule(finished);
    return { status: 'started', ...state };
  };
  return {
    cycle,
    commands: {
      refresh_all: refreshAll,
      refresh_all_status: async () => cycle.state(),
    },
    shutdown() {
      cycle.stop();
      if (timer) clearTimeout(timer);
      timer = null;
    },
  };
}
