// The simulated Telegram's knobs, read from the environment once at start.

/** The environment as the engine reads it. */
export type Env = Record<string, string | undefined>;

/** The simulated world's settings. */
export interface SimConfig {
  seed: string;
  /** Current time in ms: fixed when KORVANE_SIM_NOW is set, else the real clock. */
  now: () => number;
  /** When set, every command takes exactly this long; otherwise each its own typical time. */
  latencyMs: number | null;
  batchMs: number;
  qrPollMs: number;
  qrPolls: number;
  loginCode: string;
  cloudPassword: string;
  qrPhone: string;
  /** Which world: the catalogue's 14 channels, or 100 channels with their archive made up front. */
  world: SimWorldName;
}

/** The worlds KORVANE_SIM_WORLD names. */
export type SimWorldName = 'small' | 'large';

function num<T>(env: Env, name: string, fallback: T): number | T {
  const raw = env[name];
  if (raw === undefined || raw === '') return fallback;
  const n = Number(raw);
  return Number.isFinite(n) && n >= 0 ? n : fallback;
}

/** Parses KORVANE_SIM_NOW: ms since the epoch or an ISO date-time. */
export function parseNow(raw: string | undefined): number | null {
  if (raw === undefined || raw === '') return null;
  const n = /^\d+$/.test(raw) ? Number(raw) : Date.parse(raw);
  return Number.isFinite(n) ? n : null;
}

/** Reads the settings; the defaults make a believable, slightly slow Telegram. */
export function simConfig(env: Env = process.env): SimConfig {
  const fixedNow = parseNow(env.KORVANE_SIM_NOW);
  const latency = env.KORVANE_SIM_LATENCY_MS;
  return {
    seed: env.KORVANE_SIM_SEED || 'korvane',
    now: fixedNow === null ? () => Date.now() : () => fixedNow,
    latencyMs: latency === undefined || latency === '' ? null : num(env, 'KORVANE_SIM_LATENCY_MS', null),
    batchMs: num(env, 'KORVANE_SIM_BATCH_MS', 60),
    qrPollMs: num(env, 'KORVANE_SIM_QR_POLL_MS', 1500),
    qrPolls: Math.max(1, Math.round(num(env, 'KORVANE_SIM_QR_POLLS', 3))),
    // The simulated account's secrets are settings so they never live in code
    // paths of their own; the defaults are what the README documents.
    loginCode: env.KORVANE_SIM_CODE || '12345',
    cloudPassword: env.KORVANE_SIM_PASSWORD || 'korvane2fa',
    qrPhone: env.KORVANE_SIM_QR_PHONE || '+14155550123',
    world: env.KORVANE_SIM_WORLD === 'large' ? 'large' : 'small',
  };
}
