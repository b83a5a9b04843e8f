// The page's own storage: kept by WebKit for this machine's user, apart from
// the store, which holds the user's data and goes wherever that goes. It holds
// what belongs to the machine, such as what its fonts turned out to be.

/** The part of `Storage` used here (window.localStorage in the shell). */
export type PageStorage = Pick<Storage, 'getItem' | 'setItem'>;

/** The page's storage, or null where there is none or it is switched off. */
export function pageStorage(): PageStorage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null; // storage that is switched off throws on access
  }
}

/** The JSON value kept under `key`; undefined when there is none or it cannot be read. */
export function readPageValue(key: string, storage: PageStorage | null = pageStorage()): unknown {
  try {
    const text = storage?.getItem(key);
    return text == null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** Keeps `value` as JSON under `key`; a full or switched-off storage keeps nothing. */
export function writePageValue(key: string, value: unknown, storage: PageStorage | null = pageStorage()): void {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    // what is kept here can always be worked out again
  }
}
