// Start-up tasks of the app root that talk to the store and the engine.
import { forgetAccount, isSignedInAccount, readAccount } from '../foundation/account';
import type { ElectronAPI } from '../foundation/bridge';
import type { AccountRecord } from '../foundation/types';
import { RELEASE_NOTES } from './releaseNotes';
import { compareVersions } from './version';

export interface SessionState {
  signedIn: boolean;
  account: AccountRecord | null;
  /**
   * Why the check could not be finished (the store could not be read, or the
   * engine answered the session check with an error): the engine is
   * unavailable for now, and the check is worth trying again.
   */
  unavailable?: string;
}

const SIGNED_OUT: SessionState = { signedIn: false, account: null };

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function credentialsOf(account: AccountRecord) {
  return { api_id: account.apiId, api_hash: account.apiHash };
}

/**
 * Checks the stored account with the engine. Only a real "unauthorized"
 * signs it out on both sides; when the engine cannot answer (an error, such
 * as "store unavailable: database is locked" while another process holds the
 * database) the saved session is trusted and the state says so, so that the
 * check is tried again. `whileWaiting` runs once the engine has been asked,
 * for work that would otherwise follow the answer.
 */
export async function checkSession(api: ElectronAPI | undefined, whileWaiting?: () => void): Promise<SessionState> {
  try {
    if (!api) return SIGNED_OUT;
    let stored: AccountRecord | null;
    try {
      stored = await readAccount(api.store);
    } catch (e) {
      console.error('Auth boot failed (backend unavailable):', errorText(e));
      return { ...SIGNED_OUT, unavailable: errorText(e) };
    }
    if (!isSignedInAccount(stored)) return SIGNED_OUT;
    let result: { status?: unknown } | null | undefined;
    try {
      const answer = api.telethon.execute('auth_status', credentialsOf(stored));
      try {
        whileWaiting?.();
      } catch (e) {
        console.error('Start-up preparation failed:', errorText(e));
      }
      result = await answer;
    } catch (e) {
      console.error('Telethon auth check failed:', errorText(e));
      return { signedIn: true, account: stored, unavailable: errorText(e) };
    }
    if (result == null || result.status !== 'unauthorized') return { signedIn: true, account: stored };
    await api.telethon.execute('sign_out', credentialsOf(stored)).catch(() => {});
    await forgetAccount(api.store);
    return SIGNED_OUT;
  } catch (e) {
    console.error('Auth boot failed (backend unavailable):', errorText(e));
    return SIGNED_OUT;
  }
}

/**
 * Signs the account out of the engine (when it has credentials) and forgets it.
 * The record is deleted without waiting for the engine's answer, so a sign-in
 * that follows at once cannot have its new record deleted by a late reply.
 */
export async function signOutAccount(api: ElectronAPI | undefined, account: AccountRecord | null): Promise<void> {
  if (!api) return;
  const engine = account?.apiId && account.apiHash ? api.telethon.execute('sign_out', credentialsOf(account)).catch(() => {}) : null;
  await forgetAccount(api.store);
  await engine;
}

/** Whether to show What's new; a first start only records the version. */
export async function releaseNotesDue(api: ElectronAPI | undefined, version = RELEASE_NOTES.version): Promise<boolean> {
  if (!api) return false;
  try {
    const seen = await api.store.get('lastSeenVersion');
    if (seen == null || seen === '') {
      await api.store.set('lastSeenVersion', version).catch(() => {});
      return false;
    }
    return compareVersions(version, String(seen)) > 0;
  } catch {
    return false;
  }
}
