// The step list of the login screen's left panel.
import type { LoginMethod, LoginStep } from './loginFlow';

const LISTS: Record<LoginMethod, { keys: string[]; of: Partial<Record<LoginStep, number>> }> = {
  qr: {
    keys: ['login.step.api', 'login.step.qr', 'login.step.password', 'login.step.syncing'],
    of: { api: 1, qr: 2, password: 3, finishing: 4 },
  },
  phone: {
    keys: ['login.step.api', 'login.step.phone', 'login.step.code', 'login.step.password', 'login.step.syncing'],
    of: { api: 1, phone: 2, code: 3, password: 4, finishing: 5 },
  },
};

/** Text keys of the steps shown for a method, in order. */
export function stepKeys(method: LoginMethod): string[] {
  return LISTS[method].keys;
}

/** One-based position of the screen's step in the method's list. */
export function stepPosition(method: LoginMethod, step: LoginStep): number {
  return LISTS[method].of[step] ?? 1;
}
