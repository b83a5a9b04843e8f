// The feed's per-post statistics requests: at most a few in flight, each id once per visit.

/** Points of a post's view curve, or the mark that none can be had. */
export type PostStats = number[] | 'unavailable';

/** Most `get_message_stats` requests the feed has in flight. */
export const MAX_STATS_IN_FLIGHT = 4;

/** The answer of `get_message_stats` as the page reads it. */
export function statsFromAnswer(answer: unknown): PostStats {
  const a = answer as { available?: unknown; points?: unknown } | null;
  return a && a.available === true && Array.isArray(a.points) ? (a.points as number[]) : 'unavailable';
}

/** Queue of statistics requests for one channel visit; `reset` starts the next visit. */
export class StatsQueue {
  private inFlight = 0;
  private queue: number[] = [];
  private requested = new Set<number>();
  private visit = 0;

  constructor(
    private fetch: (id: number) => Promise<unknown>,
    private onResult: (id: number, stats: PostStats) => void,
    private limit = MAX_STATS_IN_FLIGHT,
  ) {}

  /** Queues every finite id not requested during this visit and sends what the limit allows. */
  request(ids: readonly number[]): void {
    for (const id of ids) {
      if (!Number.isFinite(id) || this.requested.has(id)) continue;
      this.requested.add(id);
      this.queue.push(id);
    }
    this.pump();
  }

  /** Forgets the visit: queued ids are dropped and late answers ignored. */
  reset(): void {
    this.visit++;
    this.inFlight = 0;
    this.queue = [];
    this.requested = new Set();
  }

  private pump(): void {
    while (this.inFlight < this.limit && this.queue.length > 0) {
      const id = this.queue.shift()!;
      const visit = this.visit;
      this.inFlight++;
      let answer: Promise<unknown>;
      try {
        answer = Promise.resolve(this.fetch(id));
      } catch (err) {
        answer = Promise.reject(err);
      }
      answer.then(
        (a) => this.settle(visit, id, statsFromAnswer(a)),
        () => this.settle(visit, id, 'unavailable'),
      );
    }
  }

  private settle(visit: number, id: number, stats: PostStats): void {
    if (visit !== this.visit) return;
    this.inFlight--;
    this.onResult(id, stats);
    this.pump();
  }
}
