// The Alerts tab's rules as the page edits them: the engine's rule records,
// the checks it makes before saving (the engine makes them again and has the
// last word), and the views factor read from its field.

import type { AlertRule, AlertsState } from '../../../sidecar/src/shared/contract';

export type { AlertRule };
/** What `alerts_list` and `alerts_save` answer. */
export type AlertsAnswer = AlertsState;

/** The longest pattern the engine accepts. */
export const MAX_PATTERN = 200;

/** The engine's answer, its rules kept only when well-formed. */
export function readAlerts(answer: any): AlertsAnswer {
  const rules = (Array.isArray(answer?.rules) ? answer.rules : [])
    .filter((r: any) => r && typeof r.id === 'string' && typeof r.pattern === 'string' && (r.kind === 'keyword' || r.kind === 'regex'))
    .map((r: any) => ({ id: r.id, handle: typeof r.handle === 'string' ? r.handle : null, kind: r.kind, pattern: r.pattern, enabled: r.enabled !== false }));
  const factor = answer?.settings?.views_factor;
  return { rules, settings: { views_factor: typeof factor === 'number' && factor > 0 ? factor : null } };
}

/** Why a rule cannot be saved, in the engine's words, or null. */
export function ruleProblem(rule: Pick<AlertRule, 'kind' | 'pattern'>): string | null {
  if (rule.pattern.trim() === '') return 'empty pattern';
  if (rule.pattern.length > MAX_PATTERN) return `pattern longer than ${MAX_PATTERN} characters`;
  if (rule.kind === 'regex') {
    try {
      new RegExp(rule.pattern, 'iu');
    } catch (error) {
      return `invalid pattern: ${(error as Error).message}`;
    }
  }
  return null;
}

/**
 * The views factor typed in its field: '' turns the views alert off (null);
 * otherwise a number above 1 (a post at the usual curve is no news). Undefined
 * when the text is neither.
 */
export function readFactor(text: string): number | null | undefined {
  const trimmed = text.trim().replace(',', '.');
  if (trimmed === '') return null;
  const n = Number(trimmed);
  return Number.isFinite(n) && n > 1 && n <= 1000 ? n : undefined;
}

let counter = 0;

/** A new rule for every channel, enabled, with an id no other rule of this page has. */
export function newRule(now: number = Date.now()): AlertRule {
  counter += 1;
  return { id: `r${now.toString(36)}${counter.toString(36)}`, handle: null, kind: 'keyword', pattern: '', enabled: true };
}
