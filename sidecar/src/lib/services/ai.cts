// The AI provider key: verified against the provider, kept in the engine's
// private settings file, never logged. Other engine modules (the content
// atlas) read it through aiConfig().

import { readSection, updateSection } from './config.cjs';
import { checkServiceUrl } from './urls.cjs';
import { fetchBounded, jsonOf, ServiceError, type Answer } from './http.cjs';
import type { ServicePart } from './types.cjs';

type Env = Record<string, string | undefined>;

const DEFAULT_BASE_URL = 'https://openrouter.ai/api/v1';
const DEFAULT_EMBED_MODEL = 'google/gemini-embedding-2';
const DEFAULT_CHAT_MODEL = 'google/gemini-2.5-flash';
// The key endpoint answers a few hundred bytes.
const VERIFY_LIMITS = { maxBytes: 64 * 1024, timeoutMs: 15000, what: 'the AI provider' };

/** The provider's API base: KORVANE_AI_BASE_URL or the default, without a trailing slash. */
function baseUrlOf(env: Env = process.env): string {
  const given = (env.KORVANE_AI_BASE_URL || '').trim();
  return checkServiceUrl(given || DEFAULT_BASE_URL, 'KORVANE_AI_BASE_URL');
}

function modelsOf(env: Env = process.env) {
  return {
    embedModel: (env.KORVANE_AI_EMBED_MODEL || '').trim() || DEFAULT_EMBED_MODEL,
    chatModel: (env.KORVANE_AI_CHAT_MODEL || '').trim() || DEFAULT_CHAT_MODEL,
  };
}

/**
 * What a caller of the provider needs: {apiKey (null without one), baseUrl,
 * embedModel, chatModel, verified}. Read fresh on every call, so a key
 * verified or removed in Settings counts at once. `baseUrl` is null when
 * KORVANE_AI_BASE_URL is not an address a key may be sent to.
 */
export interface AiConfig {
  apiKey: string | null;
  baseUrl: string | null;
  embedModel: string;
  chatModel: string;
  verified: boolean;
}

export function aiConfig(appDir: string, env: Env = process.env): AiConfig {
  const saved = readSection(appDir, 'ai');
  const apiKey = typeof saved.apiKey === 'string' && saved.apiKey ? saved.apiKey : null;
  let baseUrl: string | null = null;
  try {
    baseUrl = baseUrlOf(env);
  } catch {
    // Reported by verification; callers treat it as "no provider".
  }
  return { apiKey, baseUrl, ...modelsOf(env), verified: Boolean(apiKey && saved.verified === true) };
}

/**
 * A hint that identifies a key without giving it away: its prefix (such as
 * "sk-or-v1-") and its last four characters. Short keys show less, so the
 * hint never holds more than half of the key.
 */
export function keyHint(key: string | null): string {
  if (!key) return '';
  if (key.length < 12) return '…';
  const last = key.slice(-4);
  const prefix = (/^(?:[A-Za-z0-9]{1,6}-){1,3}/.exec(key) || [''])[0];
  return prefix.length + 4 <= key.length / 2 ? `${prefix}…${last}` : `…${last}`;
}

// A key is one token of printable ASCII; anything else cannot be sent as a
// header value and is certainly not a key.
const KEY_CHARS = /^[\x21-\x7e]+$/;

/** The outcome of a key check: accepted, or a code (invalid_key, no_credit, empty) or a text. */
export type KeyOutcome = { ok: true } | { ok: false; error: string };

const isObject = (v: unknown): v is Record<string, unknown> => Boolean(v) && typeof v === 'object' && !Array.isArray(v);

/**
 * The key endpoint's record, `{data: {label, usage, limit_remaining, …}}`
 * (at least one of those three), or null for any other answer.
 */
function keyRecord(answer: Answer): Record<string, unknown> | null {
  const body = jsonOf(answer);
  const data = isObject(body) ? body.data : null;
  if (!isObject(data)) return null;
  const known = typeof data.label === 'string' || typeof data.usage === 'number' || typeof data.limit_remaining === 'number' || data.limit_remaining === null;
  return known ? data : null;
}

/**
 * Asks the provider about `key`. Only its key endpoint's own answer verifies
 * a key: any other page, a body cut short or too large, or a redirect is a
 * failure with a text.
 */
async function checkKey(key: string, base: string): Promise<KeyOutcome> {
  let answer: Answer;
  try {
    answer = await fetchBounded(`${base}/key`, { headers: { Authorization: `Bearer ${key}`, Accept: 'application/json' } }, VERIFY_LIMITS);
  } catch (err) {
    return { ok: false, error: err instanceof ServiceError ? err.message : 'cannot reach the AI provider' };
  }
  if (answer.status === 401) return { ok: false, error: 'invalid_key' };
  if (answer.status === 402) return { ok: false, error: 'no_credit' };
  if (answer.status !== 200) {
    const body = jsonOf(answer);
    const error = isObject(body) && isObject(body.error) ? body.error : null;
    const message = error && typeof error.message === 'string' ? `: ${error.message.slice(0, 200)}` : '';
    return { ok: false, error: `the AI provider answered HTTP ${answer.status}${message}` };
  }
  const record = keyRecord(answer);
  if (!record) return { ok: false, error: `${base}/key did not answer as the AI provider's key endpoint does (HTTP 200 without its JSON record)` };
  if (record.limit_remaining === 0) return { ok: false, error: 'no_credit' };
  return { ok: true };
}

/** The AI settings commands. */
export function createAiService({ appDir, env = process.env }: { appDir: string; env?: Env }): ServicePart {
  return {
    commands: {
      async ai_settings_get() {
        const cfg = aiConfig(appDir, env);
        return { verified: cfg.verified, hasKey: Boolean(cfg.apiKey), keyHint: keyHint(cfg.apiKey), embedModel: cfg.embedModel };
      },

      /**
       * Verifies a key and saves it. A key the provider refused (invalid) or
       * an empty one changes nothing; any other key is kept, marked verified
       * only when the provider accepted it, so a key that is valid but has no
       * credit, or that could not be checked now, shows as set but unverified.
       */
      async ai_settings_verify(args): Promise<KeyOutcome> {
        const key = typeof args.api_key === 'string' ? args.api_key.trim() : '';
        if (!key) return { ok: false, error: 'empty' };
        if (!KEY_CHARS.test(key)) return { ok: false, error: 'the key holds characters no API key has (spaces, line breaks or non-ASCII letters)' };
        let base: string;
        try {
          base = baseUrlOf(env);
        } catch (err) {
          return { ok: false, error: (err as Error).message };
        }
        const outcome = await checkKey(key, base);
        if (outcome.ok || outcome.error !== 'invalid_key') {
          updateSection(appDir, 'ai', (ai) => ({ ...ai, apiKey: key, verified: outcome.ok, checkedAt: new Date().toISOString() }));
        }
        return outcome;
      },

      async ai_settings_clear() {
        updateSection(appDir, 'ai', (ai) => {
          delete ai.apiKey;
          delete ai.verified;
          delete ai.checkedAt;
          return ai;
        });
        return null;
      },
    },
    shutdown() {},
  };
}

export { DEFAULT_BASE_URL, DEFAULT_EMBED_MODEL, DEFAULT_CHAT_MODEL };
