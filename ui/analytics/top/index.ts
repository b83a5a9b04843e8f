// The top posts screen, mounted by the channel view from the top posts card's "See all".
export { TopPostsView } from './TopPostsView';
export type { TopPostsViewProps } from './TopPostsView';
export { rankPosts, keepSelection, type TopSort } from './rankPosts';
