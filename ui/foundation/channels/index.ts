// Channel handles, the channel list and its display rules.
export { canonicalHandle, canonicalName, scanKey } from './canonical';
export {
  SAMPLE_CHANNELS,
  RETIRED_SAMPLE_HANDLE,
  HISTORY_KEEP_MS,
  HISTORY_RESAMPLE_MS,
  CHANGE_WINDOW_MS,
  sampleChannels,
  loadChannelList,
  addChannel,
  removeChannel,
  updateChannel,
  nextSubsHistory,
  thirtyDayChange,
  filterChannels,
  normaliseTags,
  knownTags,
  tagChannelCount,
} from './list';
export type { LoadedList } from './list';
export { avatarInitials, avatarHue, avatarColor, maskPhone, lastSyncLabel, backgroundScanWidth } from './format';
export { useChannelList, readChannelList } from './useChannelList';
export type { ChannelList } from './useChannelList';
