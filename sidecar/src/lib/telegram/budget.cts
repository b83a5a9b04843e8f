// The request budget: one token bucket per family of Telegram methods, so the
// methods Telegram limits hardest (resolving usernames) get the smallest
// share, whatever the rest of the engine is doing. Figures: docs/telegram.md.
// Each request takes a token of its family before it is sent (retries after a
// flood wait too). Background passes wait for a token as long as it takes;
// a command the user waits for waits at most FOREGROUND_WAIT_MS in all and
// otherwise fails at once without sending anything. A thumbnail for a command
// never waits: past the media budget the post goes without its picture this
// time (the next read of the post fetches it).
import { AsyncLocalStorage } from 'node:async_hooks';
import clock = require('./clock.cjs');
import { textError } from './errors.cjs';

export type Family = 'history' | 'resolve' | 'full' | 'stats' | 'media';

/** Which family a method belongs to; methods not listed are not budgeted (sign-in, sign-out). */
export const FAMILY_OF: Readonly<Record<string, Family>> = {
  'messages.getHistory': 'history',
  'channels.getMessages': 'history',
  'contacts.resolveUsername': 'resolve',
  'channels.getFullChannel': 'full',
  'stats.getMessageStats': 'stats',
  'stats.loadAsyncGraph': 'stats',
  'upload.getFile': 'media',
};

/** Bucket size and refill per family (docs/telegram.md gives the reasons). */
export const BUDGETS: Readonly<Record<Family, { burst: number; perMinute: number }>> = {
  history: { burst: 20, perMinute: 120 },
  resolve: { burst: 5, perMinute: 2 },
  full: { burst: 10, perMinute: 30 },
  stats: { burst: 5, perMinute: 12 },
  media: { burst: 20, perMinute: 240 },
};

/** The longest a command the user waits for waits for a token, in all. */
export const FOREGROUND_WAIT_MS = 10_000;

/** What the running work is: a background pass (with its cancel flag) or a command. */
export interface WorkContext {
  background: boolean;
  cancelled?: () => boolean;
}

/** Background passes run their requests inside `work.run({background: true, ...}, fn)`. */
export const work = new AsyncLocalStorage<WorkContext>();

class Bucket {
  private tokens: number;
  private at = clock.now();
  constructor(
    readonly burst: number,
    readonly perMs: number,
  ) {
    this.tokens = burst;
  }

  private refill(): void {
    const now = clock.now();
    this.tokens = Math.min(this.burst, this.tokens + (now - this.at) * this.perMs);
    this.at = now;
  }

  /** Milliseconds until a token is there (0: take it now). */
  waitMs(): number {
    this.refill();
    return this.tokens >= 1 ? 0 : (1 - this.tokens) / this.perMs;
  }

  take(): void {
    this.tokens -= 1;
  }
}

export class RequestBudget {
  private readonly buckets = new Map<Family, Bucket>();

  constructor(budgets: Readonly<Record<Family, { burst: number; perMinute: number }>> = BUDGETS) {
    for (const [family, b] of Object.entries(budgets) as Array<[Family, { burst: number; perMinute: number }]>) {
      this.buckets.set(family, new Bucket(b.burst, b.perMinute / 60_000));
    }
  }

  /** Takes a token for `method`, waiting as its caller allows; throws FLOOD_WAIT_<n> when a command would wait too long. */
  async take(method: string): Promise<void> {
    const family = FAMILY_OF[method];
    const bucket = family && this.buckets.get(family);
    if (!bucket) return;
    const ctx = work.getStore();
    const started = clock.now();
    for (;;) {
      const wait = bucket.waitMs();
      if (wait === 0) {
        bucket.take();
        return;
      }
      if (ctx?.cancelled?.()) throw textError(`cancelled (${method})`);
      if (!ctx?.background && (family === 'media' || clock.now() - started + wait > FOREGROUND_WAIT_MS)) {
        const seconds = Math.ceil(wait / 1000);
        throw textError(`FLOOD_WAIT_${seconds}: Korvane's own budget for ${family} requests is spent; wait ${seconds} seconds (nothing was sent, caused by ${method})`);
      }
      await clock.sleep(Math.min(wait, 1000));
    }
  }
}
