// The outcome of verifying an AI provider key, and the line that shows it.
import { AI_ERROR_TEXT, AI_TEXT } from './texts';

/** The AI settings record as the engine reports it (fields read by the tab). */
export interface AiSettings {
  verified?: boolean;
  hasKey?: boolean;
  keyHint?: string;
  embedModel?: string;
}

export interface VerifyOutcome {
  ok: boolean;
  error?: string;
}

export const DEFAULT_EMBED_MODEL = 'google/gemini-embedding-2';

/** The outcome of a settled `ai.verify` call: its result, or `failed` when it was empty or named no error. */
export function outcomeOfResult(result: unknown): VerifyOutcome {
  if (!result || typeof result !== 'object') return { ok: false, error: 'failed' };
  const r = result as { ok?: unknown; error?: unknown };
  if (r.ok === true) return { ok: true };
  return { ok: false, error: r.error == null || r.error === '' ? 'failed' : String(r.error) };
}

/** The outcome of a rejected `ai.verify` call: its message, or `failed`. */
export function outcomeOfFailure(error: unknown): VerifyOutcome {
  return { ok: false, error: failureText(error) || 'failed' };
}

/** A rejection as text: its `message` when it has one, else the value itself. */
export function failureText(error: unknown): string {
  if (error && typeof error === 'object' && 'message' in error) return String((error as { message: unknown }).message);
  return error == null ? '' : String(error);
}

/**
 * The outcome line: the "verified" text for success; otherwise the text of a
 * known error code, or the code itself as it came.
 */
export function outcomeLine(outcome: VerifyOutcome): string {
  if (outcome.ok) return AI_TEXT.verifiedOk;
  const code = outcome.error ?? '';
  return Object.hasOwn(AI_ERROR_TEXT, code) ? AI_ERROR_TEXT[code] : code;
}
