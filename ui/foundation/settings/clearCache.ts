// Clearing the post caches of every listed channel.
import { scanKey } from '../channels';
import type { ChannelRecord } from '../types';

/**
 * Deletes the post cache of each channel, one after the other in list order;
 * the first failure stops the run and is passed on. `forget` lets go of a copy
 * held in memory first, so that it is not written back after the deletion.
 */
export async function clearPostCaches(
  store: { delete(key: string): Promise<unknown> },
  channels: ReadonlyArray<Pick<ChannelRecord, 'handle'>>,
  forget?: (handle: string) => void,
): Promise<void> {
  for (const channel of channels) {
    forget?.(channel.handle);
    await store.delete(scanKey(channel.handle));
  }
}
