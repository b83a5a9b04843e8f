// The posts feed and the post detail, shared with the top posts view.
export { PostsFeed, visibleIdsIn, FEED_STEP, type PostsFeedProps, type VisibleIdsQuery } from './PostsFeed';
export { PostCard, type PostCardProps } from './PostCard';
export { PostDetail, type PostDetailProps } from './PostDetail';
export { PostDrawer, type PostDrawerProps } from './PostDrawer';
export { viewsBenchmark } from './benchmark';
export { filterPosts, passesFilter, hasLink, FEED_FILTERS } from './filter';
export { StatsQueue, statsFromAnswer, MAX_STATS_IN_FLIGHT, type PostStats } from './statsQueue';
