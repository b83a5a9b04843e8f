// Post caches of a tag group's members, read from the store in parallel.
import { useEffect, useRef, useState } from 'preact/hooks';
import { getElectronAPI } from '../../foundation/bridge';
import { readPostCache } from '../data/cache';
import type { PostCache } from '../data/types';

/** The caches by handle and whether a read is still running. */
export interface GroupCaches {
  caches: Record<string, PostCache | null>;
  loading: boolean;
}

/**
 * Reads every member's post cache whenever the member list changes; a failed read
 * counts as no cache, and answers for a member list that changed meanwhile are dropped.
 */
export function useGroupCaches(handles: readonly string[]): GroupCaches {
  const key = handles.join('|');
  const [state, setState] = useState<GroupCaches>({ caches: {}, loading: handles.length > 0 });
  const current = useRef(key);
  useEffect(() => {
    current.current = key;
    const list = key ? key.split('|') : [];
    if (!list.length) {
      setState({ caches: {}, loading: false });
      return;
    }
    setState((s) => ({ caches: s.caches, loading: true }));
    const store = getElectronAPI()?.store;
    void Promise.all(list.map((h) => (store ? readPostCache(store, h) : Promise.resolve(null)))).then((read) => {
      if (current.current !== key) return;
      setState({ caches: Object.fromEntries(list.map((h, i) => [h, read[i]])), loading: false });
    });
  }, [key]);
  return state;
}
