// The step list of the login screen's left panel.

/** 0 API credentials, 1 sign-in method, 2 code, 3 cloud password, 4 finishing. */
export type LoginStep = 0 | 1 | 2 | 3 | 4;
export type LoginMethod = 'qr' | 'phone';

const LISTS: Record<LoginMethod, { keys: string[]; of: Partial<Record<LoginStep, number>> }> = {
  qr: {
    keys: ['login.step.api', 'login.step.qr', 'login.step.password', 'login.step.syncing'],
    of: { 0: 1, 1: 2, 3: 3, 4: 4 },
  },
  phone: {
    keys: ['login.step.api', 'login.step.phone', 'login.step.code', 'login.step.password', 'login.step.syncing'],
    of: { 0: 1, 1: 2, 2: 3, 3: 4, 4: 5 },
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
