// Post caches of a tag group's members, read from the store in parallel.
import { useEffect, useRef, useState } from 'preact/hooks';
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
export function useGroupCaches(handles: readonly string[], readCache: (handle: string) => Promise<PostCache | null>): GroupCaches {
  const reader = useRef(readCache);
  reader.current = readCache;
  const key = handles.join('|');
  // The caches belong to the member list they were read for; any other list is still loading.
  const [read, setRead] = useState<{ key: string; caches: Record<string, PostCache | null> }>({ key: '', caches: {} });
  useEffect(() => {
    if (!key) return;
    let current = true;
    const list = key.split('|');
    const read = (h: string) => reader.current(h).catch(() => null);
    void Promise.all(list.map(read)).then((answers) => {
      if (current) setRead({ key, caches: Object.fromEntries(list.map((h, i) => [h, answers[i]])) });
    });
    return () => {
      current = false;
    };
  }, [key]);
  if (!key) return { caches: {}, loading: false };
  return read.key === key ? { caches: read.caches, loading: false } : { caches: {}, loading: true };
}
