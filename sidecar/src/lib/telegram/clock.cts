// Time for the Telegram backend's waits. Tests may set `scale` below 1 so that
// a FLOOD_WAIT of 30 s passes in a blink; it is 1 at run time.

interface Clock {
  scale: number;
  /** Virtual milliseconds: they run 1/scale times faster than real ones. */
  now(): number;
  sleep(ms: number): Promise<void>;
}

const clock: Clock = {
  scale: 1,
  now: () => Date.now() / clock.scale,
  sleep: (ms) => new Promise((r) => setTimeout(r, Math.max(0, ms * clock.scale))),
};

export = clock;
