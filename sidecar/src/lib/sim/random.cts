// Seeded, stateless randomness: every value is a pure function of the seed
// and a few labels, so any post can be rebuilt alone and in any order.

/** 32-bit FNV-1a of a text. */
export function hashText(text: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return h >>> 0;
}

/** Mixes texts and integers into one 32-bit value (murmur3 finaliser per step). */
export function mix(...parts: (string | number)[]): number {
  let h = 0x9e3779b9;
  for (const p of parts) {
    h ^= typeof p === 'string' ? hashText(p) : p >>> 0;
    h = Math.imul(h ^ (h >>> 16), 0x85ebca6b);
    h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
    h ^= h >>> 16;
  }
  return h >>> 0;
}

/** A sequence of floats in [0, 1) from a 32-bit seed (mulberry32). */
function stream(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A small toolkit over one stream of random numbers. */
export interface Rng {
  /** The next float in [0, 1). */
  next(): number;
  /** Integer in [lo, hi]. */
  int(lo: number, hi: number): number;
  pick<T>(list: readonly T[]): T;
  chance(p: number): boolean;
  /** Standard normal (Box–Muller). */
  normal(): number;
  /** exp(N(0, sigma)): a multiplier with median 1. */
  lognormal(sigma: number): number;
  /** Index chosen with the given weights. */
  weighted(weights: readonly number[]): number;
}

/** The toolkit over the stream seeded by `labels`. */
export function rng(...labels: (string | number)[]): Rng {
  const next = stream(mix(...labels));
  const api: Rng = {
    next,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
    normal() {
      const u = Math.max(next(), 1e-12);
      return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * next());
    },
    lognormal: (sigma) => Math.exp(sigma * api.normal()),
    weighted(weights) {
      const total = weights.reduce((a, b) => a + b, 0);
      let r = next() * total;
      for (let i = 0; i < weights.length; i++) {
        r -= weights[i];
        if (r < 0) return i;
      }
      return weights.length - 1;
    },
  };
  return api;
}
