// The channel list as the app root holds it: loaded once from the store, every
// change written back at once. A failed write keeps the list shown and marks it
// unsaved until a later write of the list succeeds. When the engine changes the
// stored list itself (it says so with a `channels_changed` notice), the list is
// read again.
import { useCallback, useRef, useState } from 'preact/hooks';
import type { ElectronAPI } from '../bridge';
import { useLiveEffect } from '../useAlive';
import type { ChannelRecord } from '../types';
import { addChannel, loadChannelList, removeChannel, sampleChannels, updateChannel } from './list';

export interface ChannelList {
  /** The list shown; empty until the stored list has been read. */
  channels: ChannelRecord[];
  /** Whether the stored list has been read. */
  loaded: boolean;
  /** Whether the latest write of the list failed (the list shown is not stored). */
  unsaved: boolean;
  add(record: ChannelRecord): void;
  remove(handle: string): void;
  update(handle: string, changes: Partial<ChannelRecord>): void;
  /** Writes the list shown again; does nothing when it is saved. */
  retrySave(): void;
}

/** Reads `channels`; a missing bridge or failed read gives the sample channels. */
export async function readChannelList(api: ElectronAPI | undefined): Promise<ChannelRecord[]> {
  if (!api) return sampleChannels();
  let stored: unknown;
  try {
    stored = await api.store.get('channels');
  } catch {
    return sampleChannels();
  }
  const { channels, write } = loadChannelList(stored);
  if (write) api.store.set('channels', write).catch(() => {});
  return channels;
}

export function useChannelList(api: ElectronAPI | undefined): ChannelList {
  const [channels, setChannels] = useState<ChannelRecord[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [unsaved, setUnsaved] = useState(false);
  // The list of record: operations chain on it within one tick, and those
  // arriving before the stored list has been read wait for it, so an early
  // add never overwrites the stored list with a list of one.
  const current = useRef<ChannelRecord[]>([]);
  const pending = useRef<((list: ChannelRecord[]) => ChannelRecord[] | null)[] | null>([]);
  // Only the answer to the latest write tells whether the list shown is stored.
  const writeSeq = useRef(0);
  const unsavedRef = useRef(false);

  const store = useCallback(
    (list: ChannelRecord[]) => {
      if (!api) return;
      const seq = ++writeSeq.current;
      const settle = (failed: boolean) => {
        if (seq !== writeSeq.current) return;
        unsavedRef.current = failed;
        setUnsaved(failed);
      };
      let write: Promise<unknown>;
      try {
        write = api.store.set('channels', list);
      } catch (e) {
        write = Promise.reject(e);
      }
      write.then(
        () => settle(false),
        () => settle(true),
      );
    },
    [api],
  );

  const apply = useCallback(
    (op: (list: ChannelRecord[]) => ChannelRecord[] | null) => {
      if (pending.current) {
        pending.current.push(op);
        return;
      }
      const next = op(current.current);
      if (!next) return;
      current.current = next;
      setChannels(next);
      store(next);
    },
    [store],
  );

  useLiveEffect((live) => {
    readChannelList(api).then((list) => {
      if (!live()) return;
      current.current = list;
      const queued = pending.current ?? [];
      pending.current = null;
      setChannels(list);
      setLoaded(true);
      for (const op of queued) apply(op);
    });
    const reload = async () => {
      let stored: unknown;
      try {
        stored = await api!.store.get('channels');
      } catch {
        return; // keep what is shown; the next notice or start reads it again
      }
      if (!live() || pending.current) return;
      const { channels: list } = loadChannelList(stored);
      writeSeq.current++;
      unsavedRef.current = false;
      current.current = list;
      setChannels(list);
      setUnsaved(false);
    };
    const off = api?.telethon.onProgress((payload) => {
      if (payload && typeof payload === 'object' && (payload as { type?: unknown }).type === 'channels_changed') void reload();
    });
    return () => off?.();
  }, [api, apply]);

  return {
    channels,
    loaded,
    unsaved,
    add: useCallback((record) => apply((list) => addChannel(list, record)), [apply]),
    remove: useCallback((handle) => apply((list) => removeChannel(list, handle)), [apply]),
    update: useCallback(
      (handle, changes) => apply((list) => updateChannel(list, handle, changes, Date.now())),
      [apply],
    ),
    retrySave: useCallback(() => {
      if (unsavedRef.current && !pending.current) store(current.current);
    }, [store]),
  };
}
