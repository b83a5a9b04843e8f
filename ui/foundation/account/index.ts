// The one owner of the stored account record (`telegramAuth`): every read,
// write and deletion of it goes through here.
import type { ElectronAPI } from '../bridge';
import type { AccountRecord } from '../types';

const KEY = 'telegramAuth';

type Store = Pick<ElectronAPI['store'], 'get' | 'set' | 'delete'>;

/** The stored record as it is (null when there is none); a failed read rejects. */
export async function readAccount(store: Store): Promise<AccountRecord | null> {
  const value = await store.get(KEY);
  return value && typeof value === 'object' ? (value as AccountRecord) : null;
}

/** Stores the record; a failed write is not reported (the session stays signed in for this run). */
export function saveAccount(store: Store | undefined, record: AccountRecord): Promise<void> {
  if (!store) return Promise.resolve();
  return store.set(KEY, record).then(
    () => undefined,
    () => undefined,
  );
}

/** Deletes the record; a failed deletion is not reported. */
export function forgetAccount(store: Store | undefined): Promise<void> {
  if (!store) return Promise.resolve();
  return store.delete(KEY).then(
    () => undefined,
    () => undefined,
  );
}

/** Whether a stored record is a signed-in real account (not a demo, with credentials). */
export function isSignedInAccount(record: AccountRecord | null): record is AccountRecord & { apiId: string; apiHash: string } {
  return !!record && record.authorized === true && !!record.apiId && !!record.apiHash;
}
