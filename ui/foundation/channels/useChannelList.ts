// The channel list as the app root holds it: loaded once from the store, every
// change written back at once (a failed write is ignored; the list shown stays).
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { getElectronAPI } from '../bridge';
import type { ChannelRecord } from '../types';
import { addChannel, loadChannelList, removeChannel, sampleChannels, updateChannel } from './list';

export interface ChannelList {
  /** The list shown; empty until the stored list has been read. */
  channels: ChannelRecord[];
  /** Whether the stored list has been read. */
  loaded: boolean;
  add(record: ChannelRecord): void;
  remove(handle: string): void;
  update(handle: string, changes: Partial<ChannelRecord>): void;
}

function store(list: ChannelRecord[]): void {
  const api = getElectronAPI();
  if (!api) return;
  api.store.set('channels', list).catch(() => {});
}

/** Reads `channels`; a missing bridge or failed read gives the sample channels. */
export async function readChannelList(): Promise<ChannelRecord[]> {
  const api = getElectronAPI();
  if (!api) return sampleChannels();
  let stored: unknown;
  try {
    stored = await api.store.get('channels');
  } catch {
    return sampleChannels();
  }
  const { channels, write } = loadChannelList(stored);
  if (write) store(write);
  return channels;
}

export function useChannelList(): ChannelList {
  const [channels, setChannels] = useState<ChannelRecord[]>([]);
  const [loaded, setLoaded] = useState(false);
  // The list of record: operations chain on it within one tick, and those
  // arriving before the stored list has been read wait for it, so an early
  // add never overwrites the stored list with a list of one.
  const current = useRef<ChannelRecord[]>([]);
  const pending = useRef<((list: ChannelRecord[]) => ChannelRecord[] | null)[] | null>([]);

  const apply = useCallback((op: (list: ChannelRecord[]) => ChannelRecord[] | null) => {
    if (pending.current) {
      pending.current.push(op);
      return;
    }
    const next = op(current.current);
    if (!next) return;
    current.current = next;
    setChannels(next);
    store(next);
  }, []);

  useEffect(() => {
    let live = true;
    readChannelList().then((list) => {
      if (!live) return;
      current.current = list;
      const queued = pending.current ?? [];
      pending.current = null;
      setChannels(list);
      setLoaded(true);
      for (const op of queued) apply(op);
    });
    return () => {
      live = false;
    };
  }, [apply]);

  return {
    channels,
    loaded,
    add: useCallback((record) => apply((list) => addChannel(list, record)), [apply]),
    remove: useCallback((handle) => apply((list) => removeChannel(list, handle)), [apply]),
    update: useCallback(
      (handle, changes) => apply((list) => updateChannel(list, handle, changes, Date.now())),
      [apply],
    ),
  };
}
