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

  /**
   * Takes a token now, on credit when there is none: the milliseconds until it
   * is really there (0: at once). Takers are served in the order they asked,
   * so waiting commands never lose their turn to later ones.
   */
  reserve(): number {
    this.refill();
    this.tokens -= 1;
    return this.tokens >= 0 ? 0 : -this.tokens / this.perMs;
  }

  /** Gives back a token taken by `reserve` that will not be used. */
  refund(): void {
    this.tokens += 1;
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
    const wait = bucket.reserve();
    if (wait === 0) return;
    if (!ctx?.background && (family === 'media' || wait > FOREGROUND_WAIT_MS)) {
      bucket.refund();
      const seconds = Math.ceil(wait / 1000);
      throw textError(`FLOOD_WAIT_${seconds}: Korvane's own budget for ${family} requests is spent; wait ${seconds} seconds (nothing was sent, caused by ${method})`);
    }
    // In steps, so that a cancelled background pass stops waiting.
    const until = clock.now() + wait;
    for (let left = wait; left > 0; left = until - clock.now()) {
      if (ctx?.cancelled?.()) {
        bucket.refund();
        throw textError(`cancelled (${method})`);
      }
      await clock.sleep(Math.min(left, 1000));
    }
  }
}
