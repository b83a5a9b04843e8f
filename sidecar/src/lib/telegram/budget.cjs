'use strict';
// The request budget: a token bucket shared by every request to Telegram.
// It holds at most `burst` tokens and gains `perSecond` tokens a second.
// Background passes take a token before each request and wait when the bucket
// is empty; commands the user is waiting for take one when there is one and
// never wait, so they still count against what background work may spend.

const clock = require('./clock.cjs');

class RequestBudget {
  constructor({ burst = 20, perSecond = 1 } = {}) {
    this.burst = burst;
    this.perSecond = perSecond;
    this.tokens = burst;
    this.at = clock.now();
  }

  refill() {
    const now = clock.now();
    this.tokens = Math.min(this.burst, this.tokens + ((now - this.at) / 1000) * this.perSecond);
    this.at = now;
  }

  /** Takes a token if there is one (foreground); never waits. */
  spend() {
    this.refill();
    if (this.tokens >= 1) this.tokens -= 1;
  }

  /** Waits until a token is there and takes it (background). `signal.cancelled` stops the wait. */
  async take(signal) {
    for (;;) {
      this.refill();
      if (this.tokens >= 1) {
        this.tokens -= 1;
        return;
      }
      if (signal && signal.cancelled) return;
      await clock.sleep(((1 - this.tokens) / this.perSecond) * 1000);
    }
  }
}

module.exports = { RequestBudget };
