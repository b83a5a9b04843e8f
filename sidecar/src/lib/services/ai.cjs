'use strict';
// The AI provider key: verified against the provider, kept in the engine's
// private settings file, never logged. Other engine modules (the content
// atlas) read it through aiConfig().

const { readSection, updateSection } = require('./config.cjs');
const { checkServiceUrl, networkErrorText } = require('./urls.cjs');

const DEFAULT_BASE_URL = 'https://openrouter.ai/api/v1';
const DEFAULT_EMBED_MODEL = 'google/gemini-embedding-2';
const DEFAULT_CHAT_MODEL = 'google/gemini-2.5-flash';
const VERIFY_TIMEOUT_MS = 15000;

/** The provider's API base: KORVANE_AI_BASE_URL or the default, without a trailing slash. */
function baseUrlOf(env = process.env) {
  const given = (env.KORVANE_AI_BASE_URL || '').trim();
  return checkServiceUrl(given || DEFAULT_BASE_URL, 'KORVANE_AI_BASE_URL');
}

function modelsOf(env = process.env) {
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
function aiConfig(appDir, env = process.env) {
  const saved = readSection(appDir, 'ai');
  const apiKey = typeof saved.apiKey === 'string' && saved.apiKey ? saved.apiKey : null;
  let baseUrl = null;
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
function keyHint(key) {
  if (!key) return '';
  if (key.length < 12) return '…';
  const last = key.slice(-4);
  const prefix = (/^(?:[A-Za-z0-9]{1,6}-){1,3}/.exec(key) || [''])[0];
  return prefix.length + 4 <= key.length / 2 ? `${prefix}…${last}` : `…${last}`;
}

// A key is one token of printable ASCII; anything else cannot be sent as a
// header value and is certainly not a key.
const KEY_CHARS = /^[\x21-\x7e]+$/;

/** Asks the provider about `key`: {ok: true} or {ok: false, error: code or text}. */
async function checkKey(key, base) {
  let res;
  try {
    res = await fetch(`${base}/key`, {
      headers: { Authorization: `Bearer ${key}`, Accept: 'application/json' },
      redirect: 'error',
      signal: AbortSignal.timeout(VERIFY_TIMEOUT_MS),
    });
  } catch (err) {
    return { ok: false, error: `cannot reach the AI provider: ${networkErrorText(err)}` };
  }
  const body = await res.json().catch(() => null);
  if (res.status === 401) return { ok: false, error: 'invalid_key' };
  if (res.status === 402) return { ok: false, error: 'no_credit' };
  if (res.status !== 200) {
    const message = body && body.error && typeof body.error.message === 'string' ? `: ${body.error.message.slice(0, 200)}` : '';
    return { ok: false, error: `the AI provider answered HTTP ${res.status}${message}` };
  }
  const data = body && typeof body.data === 'object' && body.data ? body.data : body || {};
  if (data.limit_remaining === 0) return { ok: false, error: 'no_credit' };
  return { ok: true };
}

/** The AI settings commands. */
function createAiService({ appDir, env = process.env }) {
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
      async ai_settings_verify(args) {
        const key = typeof args.api_key === 'string' ? args.api_key.trim() : '';
        if (!key) return { ok: false, error: 'empty' };
        if (!KEY_CHARS.test(key)) return { ok: false, error: 'the key holds characters no API key has (spaces, line breaks or non-ASCII letters)' };
        let base;
        try {
          base = baseUrlOf(env);
        } catch (err) {
          return { ok: false, error: err.message };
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

module.exports = { aiConfig, createAiService, keyHint, DEFAULT_BASE_URL, DEFAULT_EMBED_MODEL, DEFAULT_CHAT_MODEL };
