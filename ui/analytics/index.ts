// The channel view and the analytics pieces other screens reuse.
export { ChannelView, type ChannelViewProps, type ChannelViewControl } from './ChannelView';
export * from './charts';
export * from './feed';
export { ChannelRefresh, subscriberCount, sidebarStatus, type ChannelViewState, type ChannelRefreshDeps } from './data/channelRefresh';
export { PostCaches, WRITE_BEHIND_MS } from './data/postCache';
export { mapPost, mapPosts, relativeAge } from './data/mapPost';
export { mergePosts, cutToCacheLimit, POST_CACHE_LIMIT } from './data/merge';
export { readPostCache, startCacheRead, type CacheRead } from './data/cache';
export { RANGES, rangeDays, DAY_MS, postTime } from './data/ranges';
export { ChannelAvatar } from './shared/ChannelAvatar';
export { MediaBlock } from './shared/MediaBlock';
export { publicPostLink } from './shared/postLink';
export type * from './data/types';
