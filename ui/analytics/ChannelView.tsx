// The main screen once signed in with at least one channel.
// Placeholder until the channel view lands: shows the selected channel's name.
import type { AccountRecord, ChannelRecord } from '../foundation/types';

/** What the app root hands to the channel view. */
export interface ChannelViewProps {
  /** The channel list held by the app root. */
  channels: ChannelRecord[];
  /** The signed-in account record, or null. */
  account: AccountRecord | null;
  /** Adds a channel record to the list. */
  onAddChannel: (record: ChannelRecord) => void;
  /** Removes the channel with this canonical handle. */
  onRemoveChannel: (handle: string) => void;
  /** Updates the channel with this canonical handle. */
  onUpdateChannel: (handle: string, changes: Partial<ChannelRecord>) => void;
  /** Signs the user out. */
  onSignOut: () => void;
}

export function ChannelView({ channels }: ChannelViewProps) {
  const first = channels[0];
  return <div style={{ padding: 24, color: '#fff' }}>{first ? first.name : ''}</div>;
}
