// Clearing the post caches of every listed channel.
import { scanKey } from '../channels';
import type { ChannelRecord } from '../types';

/**
 * Deletes the post cache of each channel, one after the other in list order;
 * the first failure stops the run and is passed on.
 */
export async function clearPostCaches(
  store: { delete(key: string): Promise<unknown> },
  channels: ReadonlyArray<Pick<ChannelRecord, 'handle'>>,
): Promise<void> {
  for (const channel of channels) await store.delete(scanKey(channel.handle));
}
